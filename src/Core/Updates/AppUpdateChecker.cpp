#include "Core/Updates/AppUpdateChecker.h"

#include "Platform/UserDefaults.h"

AppUpdateChecker &AppUpdateChecker::shared()
{
    static AppUpdateChecker *checker = new AppUpdateChecker;
    return *checker;
}

std::optional<QDateTime> AppUpdateChecker::lastCheck() const
{
    // Read afresh: the defaults are the one record of it, also for the updater when it comes.
    return UserDefaults::standard().dateForKey(lastCheckKey);
}
