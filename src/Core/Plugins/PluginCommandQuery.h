#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <stop_token>

// Runs one command-line tool out of sight for a plug-in and returns what it printed: the
// tool is found on the user's search path (or named by an absolute path), started without a
// shell in a folder with no input, its output capped and its time limited.
class PluginCommandQuery {
public:
    struct Request {
        QString executable;
        QStringList arguments;
        QString directory;
        double timeout = 10;
        // Asking it to stop ends the run as the time limit does.
        std::stop_token stop;
    };

    struct Outcome {
        // −1 when the tool ran out of time or could not start; the signal's number when a
        // signal ended it.
        int status = -1;
        QString standardOutput;
        QString standardError;
        bool timedOut = false;
        bool truncated = false;
    };

    // Both streams together.
    static constexpr qsizetype outputLimit = 1'048'576;

    // The login shell's "PATH", else the inherited one, else "/usr/bin:/bin". May wait for the
    // login shell's probe: never on the main thread unless `isSearchPathReady()`.
    static QString searchPath();
    static bool isSearchPathReady();
    // The tool's absolute path, or the sentence that refuses the command.
    static std::expected<QString, QString> resolve(const QString &command, const QString &path);
    // Blocks until the tool has ended or been stopped: never on the main thread.
    static Outcome run(const Request &request);
};
