#pragma once

#include <QString>

#include <functional>

class UserDefaults;

// The shared instance of each domain, and every live instance so that all of them can be
// written out at quit. Shared instances are made on first use, belong to the main thread and
// live until the process ends (or `dropShared`).
namespace UserDefaultsRegistry {

UserDefaults &shared(const QString &domainName);

// The shared instance of `domainName` if one has been made, else nullptr.
UserDefaults *existingShared(const QString &domainName);

// Called by each instance as it is made and destroyed. The first instance made while a
// QCoreApplication exists ties `flushAll` to its aboutToQuit.
void track(UserDefaults *instance);
void untrack(UserDefaults *instance);

// Writes the pending changes of every live instance now, as the last write before the program
// ends.
void flushAll();

// Runs the drops given to `dropWithShared`, newest first, then destroys the shared instances
// (which writes their pending changes first).
void dropShared();
void dropWithShared(std::function<void()> drop);

} // namespace UserDefaultsRegistry
