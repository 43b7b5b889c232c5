#include "App/Menus/EditMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/CommandItems.h"
#include "App/Menus/StandardEditTarget.h"
#include "Core/Documents/EditorDocument.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorCommands.h"
#include "Platform/CommandRegistry.h"
#include "Views/ColumnEditorSheet.h"
#include "Views/Preferences/PreferencesView.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

using Operation = StandardEditTarget::Operation;

// The texts of this menu, translated in a context of their own.
struct EditMenuText {
    Q_DECLARE_TR_FUNCTIONS(EditMenu)
};

QAction *addStandardItem(MainCommands &commands, QMenu &edit, StandardEditTarget &target, Operation operation,
                         const char *title, const char *commandID)
{
    return commands.addItem(
        edit, EditMenuText::tr(title), CommandItems::registeredKey(QString::fromLatin1(commandID)),
        [&target, operation] { return target.canPerform(operation); },
        [&target, operation] { target.perform(operation); });
}

void addStandardItems(MainCommands &commands, QMenu &edit)
{
    auto &target = *new StandardEditTarget(commands);
    QAction *undo = addStandardItem(commands, edit, target, Operation::undo, "&Undo", "edit.undo");
    commands.setTitleRule(undo, [&target] { return target.undoTitle(); });
    QAction *redo = addStandardItem(commands, edit, target, Operation::redo, "&Redo", "edit.redo");
    commands.setTitleRule(redo, [&target] { return target.redoTitle(); });
    edit.addSeparator();
    addStandardItem(commands, edit, target, Operation::cut, "Cu&t", "edit.cut");
    addStandardItem(commands, edit, target, Operation::copy, "&Copy", "edit.copy");
    addStandardItem(commands, edit, target, Operation::paste, "&Paste", "edit.paste");
    edit.addSeparator();
    addStandardItem(commands, edit, target, Operation::selectAll, "Select &All", "edit.selectAll");
}

enum class Key { shown, none };

// An editor command on the text view of the active document, with the key the text view
// answers to first, for the items that show a key at all.
void addEditorItem(MainCommands &commands, QMenu &menu, const char *id, Key key = Key::shown,
                   MainCommands::Rule enabled = MainCommands::always())
{
    const QString commandID = QString::fromLatin1(id);
    CommandItems::add(commands, menu, commandID,
                      key == Key::shown ? CommandItems::registeredKey(commandID) : QKeySequence(),
                      [&commands]() -> QObject * { return commands.textView(); }, std::move(enabled));
}

void addLineOperations(MainCommands &commands, QMenu &lines)
{
    addEditorItem(commands, lines, "editor.duplicateLine");
    addEditorItem(commands, lines, "editor.deleteLine");
    addEditorItem(commands, lines, "editor.moveLineUp");
    addEditorItem(commands, lines, "editor.moveLineDown");
    addEditorItem(commands, lines, "editor.joinLines");
    lines.addSeparator();
    addEditorItem(commands, lines, "editor.sortLinesAscending", Key::none);
    addEditorItem(commands, lines, "editor.sortLinesDescending", Key::none);
    addEditorItem(commands, lines, "editor.removeDuplicateLines", Key::none);
    addEditorItem(commands, lines, "editor.removeEmptyLines", Key::none);
}

void addConvertCase(MainCommands &commands, QMenu &convertCase)
{
    addEditorItem(commands, convertCase, "editor.uppercase");
    addEditorItem(commands, convertCase, "editor.lowercase");
    addEditorItem(commands, convertCase, "editor.capitalize", Key::none);
    addEditorItem(commands, convertCase, "editor.invertCase", Key::none);
}

void addCompletion(MainCommands &commands, QMenu &edit)
{
    // The list opens under the caret and takes the keys there, so the view gets the keyboard.
    commands.addItem(edit, EditMenuText::tr("Complete Word"),
                     CommandItems::registeredKey(QStringLiteral("editor.complete")), commands.whenActiveDocument(),
                     [&commands] {
                         if (CodeTextView *view = commands.textView()) {
                             view->setFocus();
                             view->complete();
                         }
                     });
}

// A checkmark bound to a flag of the active document: off and greyed out without one. Choosing
// it sets the flag to its opposite, then runs `followUp` on the document.
void addDocumentSwitch(MainCommands &commands, QMenu &edit, const char *title, bool (EditorDocument::*value)() const,
                       void (EditorDocument::*setValue)(bool), void (EditorDocument::*followUp)() = nullptr)
{
    commands.addCheckItem(
        edit, EditMenuText::tr(title), QKeySequence(), commands.whenActiveDocument(),
        [&commands, value] { return commands.activeDocument() && (commands.activeDocument()->*value)(); },
        [&commands, value, setValue, followUp] {
            EditorDocument &document = *commands.activeDocument();
            (document.*setValue)(!(document.*value)());
            if (followUp)
                (document.*followUp)();
        });
}

void addModes(MainCommands &commands, QMenu &edit)
{
    addDocumentSwitch(commands, edit, "Overwrite Mode", &EditorDocument::overwriteMode,
                      &EditorDocument::setOverwriteMode);
    // Every pane's view of the document follows.
    addDocumentSwitch(commands, edit, "Read-Only", &EditorDocument::isReadOnly, &EditorDocument::setReadOnly,
                      &EditorDocument::applyEditability);
}

void addIndentation(MainCommands &commands, QMenu &indentation)
{
    addEditorItem(commands, indentation, "editor.increaseIndent", Key::none);
    addEditorItem(commands, indentation, "editor.decreaseIndent", Key::none);
    indentation.addSeparator();
    // The document's own operation, which needs no view of it.
    commands.addItem(indentation, EditMenuText::tr("Trim Trailing Whitespace"), QKeySequence(), MainCommands::always(),
                     [&commands] {
                         if (EditorDocument *document = commands.activeDocument())
                             document->trimTrailingWhitespace();
                     });
}

void addEditorItems(MainCommands &commands, QMenu &edit)
{
    CommandRegistry::shared().including(registerEditorCommands);
    edit.addSeparator();
    addEditorItem(commands, edit, "editor.toggleComment");
    addEditorItem(commands, edit, "editor.toggleBlockComment");
    edit.addSeparator();
    addLineOperations(commands, *edit.addMenu(EditMenuText::tr("Line Operations")));
    addConvertCase(commands, *edit.addMenu(EditMenuText::tr("Convert Case")));
    commands.addItem(edit, EditMenuText::tr("Column Editor…"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
                     commands.whenActiveDocument(), [&commands] { ColumnEditorSheet::present(commands.current()); });
    addCompletion(commands, edit);
    edit.addSeparator();
    addModes(commands, edit);
    addIndentation(commands, *edit.addMenu(EditMenuText::tr("Indentation")));
}

} // namespace

void addEditMenuItems(MainCommands &commands, QMenu &edit)
{
    addStandardItems(commands, edit);
    addEditorItems(commands, edit);
    // Where Linux desktops keep an application's settings.
    edit.addSeparator();
    commands.addItem(edit, EditMenuText::tr("Pr&eferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                     MainCommands::always(), [&commands] { PreferencesView::present(commands.settings()); });
}
