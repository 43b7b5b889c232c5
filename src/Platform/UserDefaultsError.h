#pragma once

#include <QString>

// Why a settings file could not be read or written; the message is what the user may be shown.
struct UserDefaultsError {
    QString message;
    // Another writer held the folder's lock for longer than the write would wait. Nothing is
    // wrong with the file: the same write may well succeed a moment later.
    bool lockWasBusy = false;

    bool operator==(const UserDefaultsError &) const = default;
};
