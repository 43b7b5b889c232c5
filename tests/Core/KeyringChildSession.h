#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Tests of the desktop's keyring run in a child of the test program, inside a session bus of
// their own (suites named "…ChildSession", which the test list leaves out): a process talks to
// one session bus for its life, and no test may reach the keyring of the person running it.
namespace KeyringChildSession {

// Whether this process is such a child.
bool inChild();

struct Folders {
    // The child's HOME.
    QString home;
    // Its XDG_RUNTIME_DIR, made private here.
    QString runtime;
    // Where a start script may be written.
    QString work;
};

// Runs `program` with `arguments` as a child session that runs the tests `filter` names, with
// `variables` added to its environment, and expects them all to pass. A child that never printed
// "session-started" (when the program is not the test program itself) skips the test.
void expectChildPasses(const QString &program, const QStringList &arguments, const QString &filter,
                       const QHash<QString, QString> &variables, const Folders &folders);

// Runs the tests `filter` names in a child inside a new D-Bus session with a GNOME Keyring started
// and unlocked in it; skips the test when the tools for that are not installed.
void expectPassesInKeyring(const QString &filter, const Folders &folders);

} // namespace KeyringChildSession
