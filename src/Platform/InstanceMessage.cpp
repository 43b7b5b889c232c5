/*
 * Writes and parses both sides of the exchange as plain bytes, without touching a socket. The two
 * readers expect everything received so far, from the first byte, and can be asked again as more
 * arrives. Their outer optional says whether the message is complete, the inner expected whether
 * it was accepted.
 */
#include "Platform/InstanceMessage.h"

#include "Platform/FilePaths.h"

#include <QFile>

namespace {

const QByteArray header = QByteArrayLiteral("halvenor-open 1\n");
const QByteArray okLine = QByteArrayLiteral("ok\n");
const QByteArray errorPrefix = QByteArrayLiteral("error ");

InstanceChannelError notUnderstood()
{
    return {QStringLiteral("The running Halvenor did not understand the request.")};
}

std::expected<QString, InstanceChannelError> checkedPath(const QByteArray &item)
{
    const QString path = QFile::decodeName(item);
    if (!item.startsWith('/'))
        return std::unexpected(InstanceChannelError{
            QStringLiteral("Halvenor opens only absolute paths; “%1” is not one.").arg(path)});
    // Whoever sent it, "proj/" opens as "proj" does.
    return FilePaths::withoutRedundantParts(path);
}

} // namespace

namespace InstanceMessage {

QByteArray request(const QStringList &paths)
{
    QByteArray bytes = header;
    for (const QString &path : paths)
        bytes += QFile::encodeName(path) + '\0';
    // This NUL is the empty item: "/a" is sent as the header, "/a" and two NULs, no paths as the
    // header and one. An empty path among `paths` would end the list early.
    return bytes + '\0';
}

std::optional<std::expected<QStringList, InstanceChannelError>> readRequest(const QByteArray &bytes)
{
    if (bytes.size() > requestLimit)
        return std::unexpected(InstanceChannelError{QStringLiteral("The list of files is too long to hand over.")});
    // "halv" may still grow into the header and is waited for; "halx" cannot, and is refused at
    // once.
    if (!bytes.startsWith(header))
        return header.startsWith(bytes) ? std::nullopt : std::optional(std::unexpected(notUnderstood()));
    QStringList paths;
    qsizetype start = header.size();
    while (true) {
        const qsizetype end = bytes.indexOf('\0', start);
        if (end < 0)
            return std::nullopt;
        if (end == start)
            break;
        const std::expected<QString, InstanceChannelError> path = checkedPath(bytes.mid(start, end - start));
        if (!path)
            return std::unexpected(path.error());
        paths << *path;
        start = end + 1;
    }
    // `start` is at the closing NUL, which must be the last byte. With the 16-byte header and
    // "/a", it is at 19 and the size must be 20.
    if (start + 1 != bytes.size())
        return std::unexpected(notUnderstood());
    return paths;
}

QByteArray reply(const std::expected<void, InstanceChannelError> &outcome)
{
    if (outcome)
        return okLine;
    QString message = outcome.error().message;
    // A newline ends the reply, so one inside the message would cut it short.
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return errorPrefix + message.toUtf8() + '\n';
}

std::optional<std::expected<void, InstanceChannelError>> readReply(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    // Without this limit, an answer that never ends its line would be collected on and on.
    if (end < 0)
        return bytes.size() > requestLimit ? std::optional(std::unexpected(notUnderstood())) : std::nullopt;
    const QByteArray line = bytes.left(end + 1);
    if (line == okLine)
        return std::expected<void, InstanceChannelError>();
    if (line.startsWith(errorPrefix))
        return std::unexpected(InstanceChannelError{QString::fromUtf8(line.mid(errorPrefix.size()).chopped(1))});
    return std::unexpected(notUnderstood());
}

} // namespace InstanceMessage
