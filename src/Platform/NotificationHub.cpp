#include "Platform/NotificationHub.h"

#include <QCoreApplication>

NotificationHub &NotificationHub::shared()
{
    // Never deleted: observers may still disconnect from it while statics are torn down.
    static NotificationHub *const hub = [] {
        auto *created = new NotificationHub;
        // The hub belongs with its observers on the main thread, whoever asks for it first.
        if (const QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return *hub;
}

bool NotificationHub::post(QAnyStringView name, QObject *object)
{
    if (name == documentTextChangedName)
        emit documentTextChanged(object);
    else if (name == editorDidBecomeFirstResponderName)
        emit editorDidBecomeFirstResponder(object);
    else if (name == pluginCaretDidMoveName)
        emit pluginCaretDidMove();
    else if (name == pluginPanelsNeedRefreshName)
        emit pluginPanelsNeedRefresh();
    else
        return false;
    return true;
}
