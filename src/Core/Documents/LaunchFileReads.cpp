#include "Core/Documents/LaunchFileReads.h"

#include <QFile>

#include <sys/stat.h>

#include <thread>
#include <utility>

namespace LaunchFileReads {

namespace {

struct Pending {
    QString path;
    std::optional<Read> read;
};

struct State {
    // Written by the thread until it is joined; read only after that.
    std::vector<Pending> pending;
    std::thread reader;

    // A program that ends before anyone took its reads ends their thread first.
    ~State()
    {
        if (reader.joinable())
            reader.join();
    }
};

State &state()
{
    static State shared;
    return shared;
}

bool isSmallRegularFile(const QString &path, qint64 largestSize)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
           && status.st_size <= largestSize;
}

void finishReading()
{
    if (state().reader.joinable())
        state().reader.join();
}

} // namespace

void start(const QStringList &paths, qint64 largestSize)
{
    discard();
    std::vector<Pending> pending;
    for (const QString &path : paths)
        if (isSmallRegularFile(path, largestSize))
            pending.push_back({path, std::nullopt});
    if (pending.empty())
        return;
    state().pending = std::move(pending);
    state().reader = std::thread([&pending = state().pending] {
        for (Pending &entry : pending)
            entry.read = FileRead::of(entry.path);
    });
}

std::optional<Read> take(const QString &path)
{
    if (state().pending.empty())
        return std::nullopt;
    finishReading();
    for (Pending &entry : state().pending) {
        if (entry.path != path || !entry.read)
            continue;
        std::optional<Read> read = std::exchange(entry.read, std::nullopt);
        // Written since: the window reads what is there now.
        if (!read->stamp || read->stamp != EditorDocument::readDiskStamp(path))
            return std::nullopt;
        return read;
    }
    return std::nullopt;
}

void discard()
{
    finishReading();
    state().pending.clear();
}

} // namespace LaunchFileReads
