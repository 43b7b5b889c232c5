/*
 * Registers three commands on the workspace and builds the Edit menu from them and from commands
 * registered elsewhere. The standard items, from Undo to Select All, share one
 * `StandardEditTarget`, which decides whether they are enabled, carries them out and titles Undo
 * and Redo. The editor items name commands on the text view and replace the command's own rule
 * with one that needs no view. `registerEditMenuCommands` has to run before `addEditMenuItems`,
 * because an id missing from the registry adds no item through `addCommand`.
 */
#include "App/Menus/EditMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/StandardEditTarget.h"
#include "App/Menus/WindowCommands.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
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

// The text view's command `commandID`, on the widget that last had the keyboard; in a line
// edit, which is no text view, the field's own operation of the same name.
QAction *addStandardItem(MainCommands &commands, QMenu &edit, StandardEditTarget &target, Operation operation,
                         const char *title, const char *commandID)
{
    const QString id = QString::fromLatin1(commandID);
    // The registry is asked for the key alone here. An unknown id still gives a working item
    // without a key, and `value(0)` gives the same empty key for a command that has no shortcuts.
    const Command *command = CommandRegistry::shared().find(id);
    QAction *item = commands.addItem(
        edit, EditMenuText::tr(title), command ? command->shortcuts.value(0) : QKeySequence(),
        [&target, operation] { return target.canPerform(operation); },
        [&target, operation] { target.perform(operation); });
    // `addItem` is told nothing of the command, so without this mark `commandID` could not say
    // which one the item stands for.
    MainCommands::markCommand(*item, id);
    return item;
}

void addStandardItems(MainCommands &commands, QMenu &edit)
{
    // The six items below hold this one object by reference in their rules and actions, so it must
    // live as long as they do; a local variable would leave them dangling as soon as this function
    // returns.
    auto &target = *new StandardEditTarget(commands);
    QAction *undo = addStandardItem(commands, edit, target, Operation::undo, "&Undo", "edit.undo");
    // Undo and Redo get a title rule because their titles follow what the target can undo or redo
    // at that moment; the other four keep the title they were made with.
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

// A command on the text view of the active document, greyed out only where `enabled` says.
void addEditorItem(MainCommands &commands, QMenu &menu, const char *id, MainCommands::CommandItem item)
{
    commands.addCommand(menu, QString::fromLatin1(id), std::move(item));
}

void addEditorItem(MainCommands &commands, QMenu &menu, const char *id)
{
    // The item stays enabled even with no document, and choosing it then does nothing. Leaving the
    // rule out would fall back on the command's own, which would need the text view just to open
    // the menu.
    addEditorItem(commands, menu, id, MainCommands::CommandItem().enabledWhen(MainCommands::always()));
}

void addLineOperations(MainCommands &commands, QMenu &lines)
{
    addEditorItem(commands, lines, "editor.duplicateLine");
    addEditorItem(commands, lines, "editor.deleteLine");
    addEditorItem(commands, lines, "editor.moveLineUp");
    addEditorItem(commands, lines, "editor.moveLineDown");
    addEditorItem(commands, lines, "editor.joinLines");
    lines.addSeparator();
    addEditorItem(commands, lines, "editor.sortLinesAscending");
    addEditorItem(commands, lines, "editor.sortLinesDescending");
    addEditorItem(commands, lines, "editor.removeDuplicateLines");
    addEditorItem(commands, lines, "editor.removeEmptyLines");
}

void addConvertCase(MainCommands &commands, QMenu &convertCase)
{
    addEditorItem(commands, convertCase, "editor.uppercase");
    addEditorItem(commands, convertCase, "editor.lowercase");
    addEditorItem(commands, convertCase, "editor.capitalize");
    addEditorItem(commands, convertCase, "editor.invertCase");
}

void addModes(MainCommands &commands, QMenu &edit)
{
    // Insert is the text view's own key, which means nothing to the window's other views: the
    // item shows it without taking it from them.
    addEditorItem(commands, edit, "editor.toggleOverwriteMode",
                  MainCommands::CommandItem()
                      .enabledWhen(commands.whenActiveDocument())
                      .checkedWhen([&commands] {
                          // The checkmark is worked out whenever the menu opens, also with no
                          // document, so the pointer is tested before the mode is read.
                          return commands.activeDocument() && commands.activeDocument()->overwriteMode();
                      })
                      .keyOfTheView());
    // This command acts on the workspace, so its own rules can grey and check it without a text
    // view and no `CommandItem` is needed.
    commands.addCommand(edit, QStringLiteral("edit.toggleReadOnly"));
}

void addIndentation(MainCommands &commands, QMenu &indentation)
{
    addEditorItem(commands, indentation, "editor.increaseIndent");
    addEditorItem(commands, indentation, "editor.decreaseIndent");
    indentation.addSeparator();
    addEditorItem(commands, indentation, "editor.trimTrailingWhitespace");
}

void addEditorItems(MainCommands &commands, QMenu &edit)
{
    edit.addSeparator();
    addEditorItem(commands, edit, "editor.toggleComment");
    addEditorItem(commands, edit, "editor.toggleBlockComment");
    edit.addSeparator();
    addLineOperations(commands, *edit.addMenu(EditMenuText::tr("&Line Operations")));
    addConvertCase(commands, *edit.addMenu(EditMenuText::tr("Con&vert Case")));
    // The column editor is a workspace command among the text view's, so it is added directly and
    // keeps the rule it was registered with: greyed out without an active document.
    commands.addCommand(edit, QStringLiteral("edit.columnEditor"));
    // Completion is greyed out without a document, unlike the items added with the short form of
    // `addEditorItem`, which stay enabled.
    addEditorItem(commands, edit, "editor.complete",
                  MainCommands::CommandItem().enabledWhen(commands.whenActiveDocument()));
    edit.addSeparator();
    addModes(commands, edit);
    addIndentation(commands, *edit.addMenu(EditMenuText::tr("&Indentation")));
}

Command editCommand(const char *id, const char *title, QList<QKeySequence> keys, WindowCommands::Perform perform,
                    WindowCommands::Rule isEnabled = {})
{
    // The context has to match the name in `EditMenuText`, so that command titles and submenu
    // titles are translated from the same set of texts. With no rule passed, an empty one goes on
    // to `make`.
    return WindowCommands::make("EditMenu", id, title, std::move(keys), std::move(perform), std::move(isEnabled));
}

} // namespace

void registerEditMenuCommands(CommandRegistry &registry)
{
    registry.add(editCommand("edit.columnEditor", "Column E&ditor…", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
                             [](Workspace &workspace) { ColumnEditorSheet::present(workspace); },
                             WindowCommands::whenActiveDocument()));
    // Every pane's view of the document follows.
    registry.add(editCommand("edit.toggleReadOnly", "Read-O&nly", {},
                             WindowCommands::onActiveDocument([](Workspace &, EditorDocument &document) {
                                 // The flag is flipped first and applied second, so that the new
                                 // state is the one applied: a writable document becomes
                                 // read-only, and choosing the item again makes it writable.
                                 document.setReadOnly(!document.isReadOnly());
                                 document.applyEditability();
                             }),
                             WindowCommands::whenActiveDocument())
                     .checkWhen<Workspace>([](const Workspace &workspace) {
                         return workspace.activeDocument() && workspace.activeDocument()->isReadOnly();
                     }));
    // The workspace is ignored and there is no rule, because the settings are shared by the whole
    // application and can be opened without a document.
    registry.add(editCommand("edit.preferences", "Pr&eferences…", {QKeySequence(Qt::CTRL | Qt::Key_Comma)},
                             [](Workspace &) { PreferencesView::present(AppSettings::shared()); }));
}

void addEditMenuItems(MainCommands &commands, QMenu &edit)
{
    // The order of these calls is the order in the menu. `addEditorItems` starts with its own
    // separator, so none is added between the two.
    addStandardItems(commands, edit);
    addEditorItems(commands, edit);
    // Where Linux desktops keep an application's settings.
    edit.addSeparator();
    commands.addCommand(edit, QStringLiteral("edit.preferences"));
}
