#pragma once

#include <QString>

// A socket call that failed: its name ("socket", "bind", "listen") and the error number it
// left. The message is what the person is shown, in the system's words for the error, such as
// "bind failed: Address already in use".
struct UnixSocketError {
    QString call;
    int error = 0;

    QString message() const;

    friend bool operator==(const UnixSocketError &, const UnixSocketError &) = default;
};
