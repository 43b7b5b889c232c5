#include "Editor/EditorCommands.h"

#include "Core/Settings/AppSettings.h"
#include "Editor/CodeTextView.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>

namespace {

// The size "Reset Zoom" goes back to.
constexpr double defaultFontSize = 13;

QString title(const char *text)
{
    return QCoreApplication::translate("EditorCommands", text);
}

void add(CommandRegistry &registry, const char *id, const char *text, QList<QKeySequence> keys,
         std::function<void(CodeTextView &)> perform)
{
    registry.add(Command::on<CodeTextView>(QString::fromLatin1(id), title(text), std::move(keys), std::move(perform)));
}

// Meta+Space, or Ctrl+Alt+Space where the desktop takes Meta+Space for itself. Shift, and Ctrl
// or Alt along with Meta, do not change what the key means.
QList<QKeySequence> completionKeys()
{
    QList<QKeySequence> keys;
    using Modifiers = Qt::KeyboardModifiers;
    const Modifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    for (const Modifiers shift : {Modifiers(), Modifiers(Qt::ShiftModifier)}) {
        for (const Modifiers others :
             {Modifiers(), Modifiers(Qt::ControlModifier), Modifiers(Qt::AltModifier), ctrlAlt})
            keys.append(QKeySequence(Qt::MetaModifier | others | shift | Qt::Key_Space));
        keys.append(QKeySequence(ctrlAlt | shift | Qt::Key_Space));
    }
    return keys;
}

} // namespace

void registerEditorCommands(CommandRegistry &registry)
{
    add(registry, "editor.zoomIn", "Zoom In", {QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [](CodeTextView &) { AppSettings::shared().zoom(1); });
    add(registry, "editor.zoomOut", "Zoom Out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [](CodeTextView &) { AppSettings::shared().zoom(-1); });
    // Assigning saves the setting, also when it already was the default.
    add(registry, "editor.resetZoom", "Reset Zoom", {QKeySequence(Qt::CTRL | Qt::Key_0)},
        [](CodeTextView &) { AppSettings::shared().setFontSize(defaultFontSize); });
    add(registry, "editor.complete", "Complete", completionKeys(), [](CodeTextView &view) { view.complete(); });
}
