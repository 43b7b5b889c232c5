#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

// The last bytes the model proxy wrote to its standard error, kept for the reason of a failure.
// Fed by the thread that reads the proxy's pipe, read on the supervisor's queue.
class ErrorTail {
public:
    static constexpr qsizetype capacity = 4096;
    static constexpr qsizetype lineLength = 200;

    void append(const char *bytes, qsizetype size);
    // The last non-empty line, cut to its first 200 characters; none when there is none.
    std::optional<QString> lastLine() const;

private:
    mutable std::mutex m_mutex;
    QByteArray m_data;
};
