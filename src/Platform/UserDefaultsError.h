#pragma once

#include <QString>

// Why a settings file could not be read or written; the message is what the user may be shown.
struct UserDefaultsError {
    QString message;

    bool operator==(const UserDefaultsError &) const = default;
};
