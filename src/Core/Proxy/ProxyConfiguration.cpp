/*
 * Builds file URLs from two path preferences, then finds the port and the runnable program behind
 * them. resolved works on text alone, while port() and runnableExecutable() look at the disk
 * afresh on each call, so their answers can change although the configuration stays equal. The
 * file's text goes line by line to portValue, and defaultPort stands in when no line gives a
 * usable number.
 */
#include "Core/Proxy/ProxyConfiguration.h"

#include <QChar>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes in the no-break space as well as the plain one. Line breaks belong to other categories and
// stay.
bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

constexpr qint64 largestConfig = 1 << 20;

QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedSpace(text.at(start)))
        ++start;
    while (end > start && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Only "~" and "~/..." are expanded; "~name/x" and relative paths pass through as written. With
// "/" as home, homeFolder hands over an empty string, so "~" needs its own answer "/", while "~/x"
// becomes "/x" by itself.
QUrl url(const QString &preference, const QString &fallback, const QString &home)
{
    const QString path = trimmed(preference);
    if (path.isEmpty())
        return QUrl::fromLocalFile(fallback);
    if (path == QLatin1String("~"))
        return QUrl::fromLocalFile(home.isEmpty() ? QStringLiteral("/") : home);
    if (path.startsWith(QLatin1String("~/")))
        return QUrl::fromLocalFile(home + path.mid(1));
    return QUrl::fromLocalFile(path);
}

// Without trailing slashes, a path joined with "/..." never gets a double one. The root folder
// becomes an empty string.
QString homeFolder(const QUrl &home)
{
    QString path = home.toLocalFile();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The comment is cut first, then spaces, then quotes: ' "8080" # local' becomes '"8080"' and then
// 8080. Quotes need not match, but spaces inside them stay and make the value fail.
std::optional<int> portValue(QString value)
{
    if (const qsizetype comment = value.indexOf(QLatin1Char('#')); comment >= 0)
        value.truncate(comment);
    value = trimmed(value);
    const auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (!value.isEmpty() && isQuote(value.front()))
        value.remove(0, 1);
    while (!value.isEmpty() && isQuote(value.back()))
        value.chop(1);
    const qsizetype digitsFrom = value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-')) ? 1 : 0;
    // A sign alone is no number. The limit of 12 characters keeps toLongLong far from overflow, so
    // "-5" or "99999999999" fails at the range check below.
    if (value.size() == digitsFrom || value.size() > 12)
        return std::nullopt;
    for (qsizetype index = digitsFrom; index < value.size(); ++index)
        if (value.at(index) < QLatin1Char('0') || value.at(index) > QLatin1Char('9'))
            return std::nullopt;
    const qlonglong number = value.toLongLong();
    return number >= 1 && number <= 65535 ? std::optional(int(number)) : std::nullopt;
}

// The whole file when it is a regular one of at most `largestConfig` bytes.
std::optional<QByteArray> readSmallRegularFile(const QString &path)
{
    // Opened without blocking, and checked on the descriptor: a FIFO put in the file's place
    // after a look at the path cannot stall the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= largestConfig) {
        QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // One read may return less than asked, so the loop goes on until the size seen by fstat is
        // reached. A file that shrank meanwhile ends it early with 0, and an error ends it too;
        // bytes added since are left out.
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        // Drops the part of the buffer that was never filled, which is uninitialized memory.
        bytes.truncate(done);
        content = bytes;
    }
    ::close(fd);
    return content;
}

} // namespace

int ProxyConfiguration::port(const QString &configText)
{
    for (QString line : configText.split(QLatin1Char('\n'))) {
        // A file saved with CRLF line ends keeps its "\r", which trimming (no line breaks) leaves.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.startsWith(QLatin1String("port:")))
            continue;
        // An unusable value does not end the search: "port: abc" followed by "port: 9000" gives
        // 9000.
        if (const std::optional<int> found = portValue(line.mid(5)))
            return *found;
    }
    return defaultPort;
}

int ProxyConfiguration::port() const
{
    const std::optional<QByteArray> content = readSmallRegularFile(config.toLocalFile());
    return content ? port(QString::fromUtf8(*content)) : defaultPort;
}

std::optional<QString> ProxyConfiguration::runnableExecutable() const
{
    const QString path = executable.toLocalFile();
    if (!executable.isLocalFile() || !QFileInfo(path).isAbsolute())
        return std::nullopt;
    const QFileInfo file(path);
    // Resolves symbolic links, so the path has the same form as the one ProxyProbes::isRunning
    // compares; it is empty when nothing exists there.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo target(canonical);
    // A folder can carry execute permission too, so access alone would not do.
    if (!target.isFile() || ::access(QFile::encodeName(canonical).constData(), X_OK) != 0)
        return std::nullopt;
    return canonical;
}

QString ProxyConfiguration::defaultFolder(const QUrl &home)
{
    return homeFolder(home) + QStringLiteral("/.local/share/EasyCLIProxyAPI/cpa-core");
}

ProxyConfiguration ProxyConfiguration::resolved(const QString &executablePath,
                                                const QString &configPath, const QUrl &home)
{
    const QString homePath = homeFolder(home);
    const QString folder = defaultFolder(home);
    return ProxyConfiguration{
        url(executablePath, folder + QStringLiteral("/cli-proxy-api"), homePath),
        url(configPath, folder + QStringLiteral("/config.yaml"), homePath),
    };
}
