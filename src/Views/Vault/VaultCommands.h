#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class CommandRegistry;
class QAction;
class QMenu;
class QMenuBar;
class VaultWindow;
struct Command;

// The vault window's own menu bar, File and Edit, and the commands behind it and behind the
// notes screen's menus. They act on the vault window alone and live in a registry of their
// own, apart from the editor windows' set: their keys mean other things there (Ctrl+N makes a
// vault document here, a text document there), and neither a plug-in nor an agent's tool
// reaches the vault through them.
class VaultCommands : public QObject {
    Q_OBJECT

public:
    // Fills `bar` with the menus on `window`; each item is enabled as the vault allows and
    // follows its changes, so that a key of an item that is off does nothing.
    VaultCommands(VaultWindow &window, QMenuBar &bar);

    // The vault window's commands, made on first use.
    static const CommandRegistry &registry();
    // Items of the commands `ids` on `target` (an empty id is a separator), enabled as now.
    static void fill(QMenu &menu, QObject *target, const QStringList &ids);

    void refresh();

private:
    QAction *addItem(QMenu &menu, const QString &id);

    VaultWindow &m_window;
    QList<QPair<QPointer<QAction>, const Command *>> m_items;
};
