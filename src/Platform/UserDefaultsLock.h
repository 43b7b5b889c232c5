#pragma once

#include "Platform/UserDefaultsError.h"

#include <QString>

#include <chrono>
#include <expected>

// Held while a domain file is read, merged into and written, so that processes (and instances
// within one) that share a domain never write over each other's keys.
//
// One lock file serves the whole folder: ".lock", which no domain's file can be named. A lock
// file beside each domain file would not fit the file-name limit of a domain whose own file
// just fits, and settings are written seldom and quickly, so sharing it costs nothing. The file
// is the user's own (0600), is never followed if it is a symbolic link, and is left in place:
// removing it would let two writers lock two different files.
class UserDefaultsLock {
public:
    // How long a write waits for another writer. A write takes milliseconds, but a loaded
    // machine can keep another writer's lock for seconds. A write of the running program waits
    // `patience` and then fails with `lockWasBusy` rather than hold up its thread; its changes
    // stay pending and are tried again without waiting (`Wait::none`) until they land. The last
    // write before the program ends waits `patienceAtQuit`, since its changes have no later
    // chance. Once a wait of either kind has run out, later ones of that kind are short until
    // the lock is taken again, so that a lock held for ever by a hung process costs one long
    // wait, not one for every domain.
    static constexpr std::chrono::milliseconds patience{2000};
    static constexpr std::chrono::milliseconds patienceAtQuit{30000};
    static constexpr std::chrono::milliseconds patienceAfterTimeout{100};

    enum class Wait {
        // `patience`: a write while the program runs.
        usual,
        // Not at all: a write tried again after one that found the lock busy.
        none,
        // `patienceAtQuit`: the last write of a domain.
        final,
    };

    // Takes the lock of the folder of the domain file `path`, making the folder if need be.
    [[nodiscard]] static std::expected<UserDefaultsLock, UserDefaultsError> take(const QString &path,
                                                                              Wait wait = Wait::usual);

    UserDefaultsLock(UserDefaultsLock &&other) noexcept;
    UserDefaultsLock(const UserDefaultsLock &) = delete;
    UserDefaultsLock &operator=(const UserDefaultsLock &) = delete;
    UserDefaultsLock &operator=(UserDefaultsLock &&) = delete;
    ~UserDefaultsLock();

private:
    explicit UserDefaultsLock(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
};
