#include "Platform/UserDefaultsRegistry.h"

#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>

namespace {

// Two locks, always taken in this order, so that making a shared instance (which tracks itself)
// never waits on itself.
struct Registry {
    QMutex sharedMutex;
    QHash<QString, UserDefaults *> shared;
    // What goes with the shared instances, oldest first.
    QList<std::function<void()>> dependents;
    QMutex liveMutex;
    QSet<UserDefaults *> live;
    QPointer<QCoreApplication> hookedApplication;
};

// Written out even when the program ends without aboutToQuit (no event loop, `exit`).
struct FlushAtExit {
    ~FlushAtExit() { UserDefaultsRegistry::flushAll(); }
};

// Never destroyed: shared instances may still be used from static destructors.
Registry &registry()
{
    static Registry *instance = new Registry;
    static FlushAtExit flushAtExit;
    return *instance;
}

void hookQuit(Registry &state)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || state.hookedApplication == application)
        return;
    state.hookedApplication = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                     &UserDefaultsRegistry::flushAll);
}

// Timers and queued calls need the event loop that runs for the program's whole life.
void moveToMainThread(UserDefaults *instance)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application && instance->thread() != application->thread())
        instance->moveToThread(application->thread());
}

} // namespace

namespace UserDefaultsRegistry {

UserDefaults &shared(const QString &domainName)
{
    Registry &state = registry();
    QMutexLocker lock(&state.sharedMutex);
    UserDefaults *&instance = state.shared[domainName];
    if (!instance) {
        instance = new UserDefaults(domainName);
        moveToMainThread(instance);
    }
    return *instance;
}

UserDefaults *existingShared(const QString &domainName)
{
    Registry &state = registry();
    QMutexLocker lock(&state.sharedMutex);
    return state.shared.value(domainName);
}

void track(UserDefaults *instance)
{
    Registry &state = registry();
    QMutexLocker lock(&state.liveMutex);
    state.live.insert(instance);
    hookQuit(state);
}

void untrack(UserDefaults *instance)
{
    Registry &state = registry();
    QMutexLocker lock(&state.liveMutex);
    state.live.remove(instance);
}

void flushAll()
{
    Registry &state = registry();
    QMutexLocker lock(&state.liveMutex);
    for (UserDefaults *instance : std::as_const(state.live))
        (void)instance->synchronizeAtQuit();
}

void dropShared()
{
    Registry &state = registry();
    QList<std::function<void()>> dependents;
    {
        QMutexLocker lock(&state.sharedMutex);
        dependents.swap(state.dependents);
    }
    // Each may still write to the instances as it goes, and one made later may use one made
    // earlier.
    for (auto drop = dependents.crbegin(); drop != dependents.crend(); ++drop)
        (*drop)();
    QHash<QString, UserDefaults *> dropped;
    {
        QMutexLocker lock(&state.sharedMutex);
        dropped.swap(state.shared);
    }
    qDeleteAll(dropped);
}

void dropWithShared(std::function<void()> drop)
{
    Registry &state = registry();
    QMutexLocker lock(&state.sharedMutex);
    state.dependents.append(std::move(drop));
}

} // namespace UserDefaultsRegistry
