/*
 * Builds three commands that act on a TerminalView and adds them to the registry it is given. Copy
 * and paste carry a check that enables them, made against the view's selection and the clipboard;
 * select-all carries none.
 */
#include "Terminal/TerminalViewCommands.h"

#include "Platform/CommandRegistry.h"
#include "Terminal/TerminalView.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

Command viewCommand(const char *id, const char *title, std::function<void(TerminalView &)> perform,
                    std::function<bool(const TerminalView &)> isEnabled = {})
{
    return Command::on<TerminalView>(QString::fromLatin1(id), QCoreApplication::translate("TerminalView", title), {},
                                     std::move(perform), std::move(isEnabled));
}

} // namespace

void registerTerminalViewCommands(CommandRegistry &registry)
{
    registry.add(viewCommand(
        "terminalView.copy", "Cop&y", [](TerminalView &view) { view.copySelection(QClipboard::Clipboard); },
        [](const TerminalView &view) { return !view.selection().isEmpty(); }));
    // The check asks the clipboard for its text, so a clipboard that holds only an image leaves
    // the command disabled.
    registry.add(viewCommand(
        "terminalView.paste", "&Paste", [](TerminalView &view) { view.paste(QGuiApplication::clipboard()->text()); },
        [](const TerminalView &) { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    registry.add(viewCommand("terminalView.selectAll", "Select &All", [](TerminalView &view) { view.selectAll(); }));
}
