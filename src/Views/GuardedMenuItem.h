#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

// A context-menu item whose action runs after the menu has closed, against `target` as it is by
// then: a target that went meanwhile (a closed tab, a closed window) runs nothing.
template <typename Target, typename Action>
QAction *addGuardedMenuItem(QMenu *menu, const QString &title, bool enabled, Target &target, Action action)
{
    QAction *item = menu->addAction(title);
    item->setEnabled(enabled);
    QObject::connect(item, &QAction::triggered, menu, [guarded = QPointer<Target>(&target), action] {
        if (guarded)
            action(*guarded);
    });
    return item;
}
