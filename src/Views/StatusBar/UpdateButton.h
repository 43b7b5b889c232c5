#pragma once

#include "Platform/NextTurn.h"

#include <QPointer>
#include <QToolButton>

class AppUpdateChecker;

// The status bar's update button at its trailing end: the update action of the updater's state
// (its icon, short label and full text as tooltip), hidden while there is nothing to offer.
// A click runs the update command on `commandTarget` (the window's workspace), as the Help
// menu's item does.
class UpdateButton : public QToolButton {
    Q_OBJECT

public:
    UpdateButton(AppUpdateChecker &updates, QObject &commandTarget, QWidget *parent = nullptr);

private:
    void follow();

    AppUpdateChecker &m_updates;
    QPointer<QObject> m_commandTarget;
    NextTurn m_follow;
};
