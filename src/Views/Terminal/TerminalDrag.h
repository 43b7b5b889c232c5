#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TerminalController;
class TerminalSession;

// A terminal dragged between the panes, the list's rows and its groups travels as plain text:
// "halvenor.terminal:" and the terminal's id, upper case with hyphens, nothing around it. Being
// text, it can be dropped anywhere text goes; only a window's own terminals read it back.
namespace TerminalDrag {

inline const QString prefix = QStringLiteral("halvenor.terminal:");

QString payload(const TerminalSession &session);
// The open terminal of `terminals` that the first of the dropped strings names exactly; none for
// anything else (another case, a space, braces, a character more or less, a closed terminal,
// another window's).
TerminalSession *session(const QStringList &strings, const TerminalController &terminals);
// Drags `session` from `source`, under a picture of the terminal symbol and `title`; returns when
// the drop is done.
void start(QWidget &source, const TerminalSession &session, const QString &title);

} // namespace TerminalDrag
