/*
 * Stores a process id as text and reads it back, turning down content that is not a plain id above
 * 1. Failures are not reported: read answers none for a missing file and a malformed one alike.
 */
#include "Core/Proxy/ProxyPidFile.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ProxyPidFile {

namespace {

constexpr qint64 largestFile = 64;

} // namespace

std::optional<QString> defaultPath()
{
    const std::expected<QString, AppPaths::Error> folder = AppPaths::applicationSupport();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/proxy.pid");
}

std::optional<pid_t> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit reveals a file that is too long without loading it: 65
    // digits fail the size check.
    const QByteArray text = file.read(largestFile + 1).trimmed();
    if (text.isEmpty() || text.size() > largestFile)
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // The comparison counts as 1 for a leading sign and skips it; front() needs the empty check
    // above.
    const bool onlyDigits = std::all_of(text.cbegin() + (text.front() == '+' || text.front() == '-'), text.cend(),
                                        [](char c) { return c >= '0' && c <= '9'; });
    if (!ok || !onlyDigits || number <= 1)
        return std::nullopt;
    return pid_t(number);
}

void write(const QString &path, pid_t pid)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray text = QByteArray::number(pid);
    (void)AtomicFile::write(path, QByteArrayView(text), AtomicFile::Options{.mode = 0600});
}

void remove(const QString &path)
{
    QFile::remove(path);
}

} // namespace ProxyPidFile
