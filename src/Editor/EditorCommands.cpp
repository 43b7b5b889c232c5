#include "Editor/EditorCommands.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CaseConversion.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSessionInterface.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>

#include <initializer_list>

namespace {

QString title(const char *text)
{
    return QCoreApplication::translate("EditorCommands", text);
}

QList<QKeySequence> keys(std::initializer_list<QKeyCombination> combinations)
{
    QList<QKeySequence> sequences;
    for (const QKeyCombination combination : combinations)
        sequences.append(QKeySequence(combination));
    return sequences;
}

void add(CommandRegistry &registry, const char *id, const char *text, QList<QKeySequence> keys,
         std::function<void(CodeTextView &)> perform)
{
    registry.add(Command::on<CodeTextView>(QString::fromLatin1(id), title(text), std::move(keys), std::move(perform)));
}

// Ctrl+Space, as Linux editors have it; Shift, Alt and Meta held with Ctrl change nothing.
// Meta+Space (the key's own modifier) too, where the desktop leaves it to the window.
QList<QKeySequence> completionKeys()
{
    QList<QKeySequence> keys;
    using Modifiers = Qt::KeyboardModifiers;
    for (const Modifiers shift : {Modifiers(), Modifiers(Qt::ShiftModifier)}) {
        for (const Modifiers others : {Modifiers(), Modifiers(Qt::AltModifier), Modifiers(Qt::MetaModifier),
                                       Modifiers(Qt::AltModifier | Qt::MetaModifier)})
            keys.append(QKeySequence(Qt::ControlModifier | others | shift | Qt::Key_Space));
        for (const Modifiers others : {Modifiers(), Modifiers(Qt::AltModifier)})
            keys.append(QKeySequence(Qt::MetaModifier | others | shift | Qt::Key_Space));
    }
    return keys;
}

// The editor font is the application's: the window zooms it too, with no text view in front.
void addZoom(CommandRegistry &registry, const char *id, const char *text, QList<QKeySequence> keys,
             std::function<void()> perform)
{
    Command command = Command::on<CodeTextView>(QString::fromLatin1(id), title(text), std::move(keys), {});
    command.actsOn = [](const QObject *target) {
        return qobject_cast<const CodeTextView *>(target) || qobject_cast<const Workspace *>(target);
    };
    command.performOn = [perform = std::move(perform)](QObject *) { perform(); };
    registry.add(std::move(command));
}

void addZoomAndCompletion(CommandRegistry &registry)
{
    // Ctrl+= too: "+" is Shift+= on most keyboards.
    addZoom(registry, "editor.zoomIn", "&Zoom In", keys({Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}),
            [] { AppSettings::shared().zoom(1); });
    addZoom(registry, "editor.zoomOut", "Zoom &Out", keys({Qt::CTRL | Qt::Key_Minus}),
            [] { AppSettings::shared().zoom(-1); });
    // Assigning saves the setting, also when it already was the default.
    addZoom(registry, "editor.resetZoom", "R&eset Zoom", keys({Qt::CTRL | Qt::Key_0}),
            [] { AppSettings::shared().setFontSize(AppSettings::defaultFontSize); });
    // The list opens under the caret and takes the keys there; a menu may have had the keyboard.
    add(registry, "editor.complete", "Complete &Word", completionKeys(), [](CodeTextView &view) {
        view.setFocus();
        view.complete();
    });
}

void addComments(CommandRegistry &registry)
{
    add(registry, "editor.toggleComment", "Toggle Co&mment", keys({Qt::CTRL | Qt::Key_Slash}),
        [](CodeTextView &view) { view.toggleLineComment(view.language()); });
    // Shift+/ arrives as "?" on most keyboards.
    add(registry, "editor.toggleBlockComment", "Toggle &Block Comment",
        keys({Qt::CTRL | Qt::SHIFT | Qt::Key_Slash, Qt::CTRL | Qt::SHIFT | Qt::Key_Question}),
        [](CodeTextView &view) { view.toggleBlockComment(view.language()); });
}

// Moving and joining lines keep their keys with Meta, which desktops often take for
// themselves (Meta+Ctrl+arrows switch desktops), behind the keys Linux editors give them.
void addLineOperations(CommandRegistry &registry)
{
    add(registry, "editor.duplicateLine", "&Duplicate Line / Selection", keys({Qt::CTRL | Qt::Key_D}),
        [](CodeTextView &view) { view.duplicateSelectionOrLine(); });
    add(registry, "editor.deleteLine", "De&lete Line", keys({Qt::CTRL | Qt::SHIFT | Qt::Key_K}),
        [](CodeTextView &view) { view.deleteCurrentLine(); });
    add(registry, "editor.moveLineUp", "Move Line &Up", keys({Qt::ALT | Qt::Key_Up, Qt::CTRL | Qt::META | Qt::Key_Up}),
        [](CodeTextView &view) { view.moveLine(true); });
    add(registry, "editor.moveLineDown", "Move Line Do&wn",
        keys({Qt::ALT | Qt::Key_Down, Qt::CTRL | Qt::META | Qt::Key_Down}),
        [](CodeTextView &view) { view.moveLine(false); });
    add(registry, "editor.joinLines", "&Join Lines", keys({Qt::CTRL | Qt::Key_J, Qt::CTRL | Qt::META | Qt::Key_J}),
        [](CodeTextView &view) { view.joinLines(); });
    add(registry, "editor.sortLinesAscending", "Sort Lines &Ascending", {},
        [](CodeTextView &view) { view.sortSelectedLines(true); });
    add(registry, "editor.sortLinesDescending", "Sort Lines D&escending", {},
        [](CodeTextView &view) { view.sortSelectedLines(false); });
    add(registry, "editor.removeDuplicateLines", "&Remove Duplicate Lines", {},
        [](CodeTextView &view) { view.removeDuplicateLines(); });
    add(registry, "editor.removeEmptyLines", "Remove Em&pty Lines", {},
        [](CodeTextView &view) { view.removeEmptyLines(); });
}

// Ctrl+Shift+U is the input methods' key for typing a character by its code, so UPPERCASE has
// Ctrl+Alt+Shift+U as well; lowercase keeps Ctrl+Alt+U.
void addCaseConversion(CommandRegistry &registry)
{
    add(registry, "editor.uppercase", "&UPPERCASE",
        keys({Qt::CTRL | Qt::SHIFT | Qt::Key_U, Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_U}),
        [](CodeTextView &view) { view.convertCase(CaseConversion::uppercased, title("Uppercase")); });
    add(registry, "editor.lowercase", "&lowercase", keys({Qt::CTRL | Qt::ALT | Qt::Key_U}),
        [](CodeTextView &view) { view.convertCase(CaseConversion::lowercased, title("Lowercase")); });
    add(registry, "editor.capitalize", "&Capitalize", {},
        [](CodeTextView &view) { view.convertCase(CaseConversion::capitalized, title("Capitalize")); });
    add(registry, "editor.invertCase", "&Invert Case", {},
        [](CodeTextView &view) { view.convertCase(CaseConversion::invertedCase, title("Invert Case")); });
}

void addIndentationAndModes(CommandRegistry &registry)
{
    add(registry, "editor.increaseIndent", "&Increase Indent", {}, [](CodeTextView &view) { view.indentSelection(); });
    add(registry, "editor.decreaseIndent", "&Decrease Indent", {}, [](CodeTextView &view) { view.outdentSelection(); });
    add(registry, "editor.trimTrailingWhitespace", "&Trim Trailing Whitespace", {}, [](CodeTextView &view) {
        if (EditorSessionInterface *session = view.session())
            session->document().trimTrailingWhitespace();
    });
    // Insert switches overwrite mode in Linux editors; the mode is the document's, in every pane.
    add(registry, "editor.toggleOverwriteMode", "&Overwrite Mode", keys({Qt::Key_Insert}), [](CodeTextView &view) {
        if (EditorSessionInterface *session = view.session())
            session->document().setOverwriteMode(!session->document().overwriteMode());
    });
}

// Alt+Shift+arrows grow a column selection from the caret, as Linux editors have it (plain
// Alt+arrows move lines). The mode makes every plain drag select columns, for desktops whose
// window manager takes Alt+drag for moving windows.
void addColumnSelection(CommandRegistry &registry)
{
    using Step = CodeTextView::ColumnStep;
    add(registry, "editor.selectColumnLeft", "Extend Column Selection Left", keys({Qt::ALT | Qt::SHIFT | Qt::Key_Left}),
        [](CodeTextView &view) { view.extendColumnSelection(Step::left); });
    add(registry, "editor.selectColumnRight", "Extend Column Selection Right",
        keys({Qt::ALT | Qt::SHIFT | Qt::Key_Right}), [](CodeTextView &view) { view.extendColumnSelection(Step::right); });
    add(registry, "editor.selectColumnUp", "Extend Column Selection Up", keys({Qt::ALT | Qt::SHIFT | Qt::Key_Up}),
        [](CodeTextView &view) { view.extendColumnSelection(Step::up); });
    add(registry, "editor.selectColumnDown", "Extend Column Selection Down", keys({Qt::ALT | Qt::SHIFT | Qt::Key_Down}),
        [](CodeTextView &view) { view.extendColumnSelection(Step::down); });
    add(registry, "editor.toggleColumnSelection", "Column Selection Mode", keys({Qt::CTRL | Qt::SHIFT | Qt::Key_B}),
        [](CodeTextView &) { AppSettings::shared().setColumnSelection(!AppSettings::shared().columnSelection()); });
}

} // namespace

void registerEditorCommands(CommandRegistry &registry)
{
    addColumnSelection(registry);
    addZoomAndCompletion(registry);
    addComments(registry);
    addLineOperations(registry);
    addCaseConversion(registry);
    addIndentationAndModes(registry);
}
