#include "Core/TextFiles/TextFileIO.h"

#include "Core/TextFiles/CharacterSetCodec.h"

#include "Platform/AtomicFile.h"
#include "Platform/ParallelParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

using CharacterSet = TextEncoding::CharacterSet;

using CharacterSetCodec::Encoded;

// --- Byte-order marks -------------------------------------------------------------------------

bool startsWith(QByteArrayView bytes, const char *mark, qsizetype length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), mark, size_t(length)) == 0;
}


// --- Line endings on the way out ------------------------------------------------------------------

// A save converts the breaks and encodes a chunk at a time, so that it never holds a second
// copy of the whole text beside the text and its bytes.
constexpr qsizetype unitsPerChunk = qsizetype(1) << 16;

// Where the chunk that starts at `from` ends: a chunk's length on, or one unit less so as not to
// part a surrogate pair, which on its own would be unwritable.
qsizetype chunkEnd(QStringView text, qsizetype from)
{
    qsizetype end = std::min(text.size(), from + unitsPerChunk);
    if (end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return end;
}

// Copies `text` to `out` with every "\n" written as `separator`; `out` has room for the text
// with every unit a break. Returns the number of units written.
qsizetype copyWithBreaks(QStringView text, QStringView separator, QChar *out)
{
    QChar *to = out;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype lineEnd = text.indexOf(u'\n', from);
        if (lineEnd < 0)
            lineEnd = text.size();
        to = std::copy(text.begin() + from, text.begin() + lineEnd, to);
        if (lineEnd < text.size())
            to = std::copy(separator.begin(), separator.end(), to);
        from = lineEnd + 1;
    }
    return to - out;
}

// The offset in the text of the unit at `offset` of `written`, the text with its breaks as
// `separator`: each break before it took the separator's length instead of one unit. The text
// has no "\n" but its breaks, so each "\n" before the offset stands for one break.
qsizetype offsetBeforeBreaks(QStringView written, qsizetype offset, QStringView separator)
{
    return offset - written.first(offset).count(u'\n') * (separator.size() - 1);
}

// Hands out `text` (breaks "\n") as the bytes of a file in the character set, with the line
// ending's breaks and the byte-order mark: a chunk at a time, so that a save holds no copy of
// the whole text or of its bytes. A unit that cannot be written gives the write up, and
// `unwritable` then holds its offset in `text`.
class EncodedPieces {
public:
    // `withMark`: the byte-order mark comes first, as at the start of a file.
    EncodedPieces(QStringView text, const TextEncoding &encoding, LineEnding lineEnding, bool withMark = true)
        : m_text(text),
          m_characterSet(encoding.characterSet),
          m_separator(LineEndings::separator(lineEnding)),
          m_converted(lineEnding != LineEnding::lf ? size_t(unitsPerChunk * m_separator.size()) : 0),
          m_piece(withMark ? encoding.bom().value_or(QByteArray()) : QByteArray())
    {
    }

    std::optional<QByteArrayView> next()
    {
        if (!m_startedText) {
            m_startedText = true;
            if (!m_piece.isEmpty())
                return QByteArrayView(m_piece);
        }
        if (m_from >= m_text.size())
            return QByteArrayView();
        const qsizetype end = chunkEnd(m_text, m_from);
        QStringView chunk = m_text.sliced(m_from, end - m_from);
        if (!m_converted.empty())
            chunk = QStringView(m_converted.data(), copyWithBreaks(chunk, m_separator, m_converted.data()));
        Encoded encoded = CharacterSetCodec::encode(chunk, m_characterSet);
        if (!encoded) {
            unwritable = m_from + offsetBeforeBreaks(chunk, encoded.error(), m_separator);
            return std::nullopt;
        }
        m_piece = std::move(*encoded);
        m_from = end;
        return QByteArrayView(m_piece);
    }

    std::optional<qsizetype> unwritable;

private:
    QStringView m_text;
    CharacterSet m_characterSet;
    QStringView m_separator;
    std::vector<QChar> m_converted;
    QByteArray m_piece;
    qsizetype m_from = 0;
    bool m_startedText = false;
};

// --- Messages ---------------------------------------------------------------------------------

QString fileNameOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Why something that is not a regular file cannot be taken as one, completing "because …".
QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

TextFileError readError(const QString &path, int error)
{
    const QString name = fileNameOf(path);
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {TextFileError::Code::noSuchFile,
                QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name)};
    case EACCES:
    case EPERM:
        return {TextFileError::Code::noPermission,
                QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                    .arg(name)};
    default:
        return {TextFileError::Code::readFailed,
                QStringLiteral("The file “%1” couldn’t be read: %2.").arg(name, qt_error_string(error))};
    }
}

TextFileError unwritableCharacter(const QString &path, QStringView text, qsizetype offset, const TextEncoding &encoding)
{
    char32_t character = text[offset].unicode();
    if (text[offset].isHighSurrogate() && offset + 1 < text.size() && text[offset + 1].isLowSurrogate())
        character = QChar::surrogateToUcs4(text[offset], text[offset + 1]);
    const qsizetype line = text.first(offset).count(u'\n') + 1;
    QString shown = QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    if (QChar::isPrint(character) && !QChar::isSpace(character))
        shown = QStringLiteral("“%1” (%2)").arg(QString::fromUcs4(&character, 1), shown);
    return {TextFileError::Code::inapplicableEncoding,
            QStringLiteral("The file “%1” couldn’t be saved because the character %2 on line %3 can’t be written "
                           "in %4.")
                .arg(fileNameOf(path), shown, QString::number(line), encoding.name)};
}

// `because` completes "because …"; `failure` is the system's own sentence about a failed write.
TextFileError saveRefused(const QString &path, TextFileError::Code code, const QString &because)
{
    return {code, QStringLiteral("The file “%1” couldn’t be saved because %2.").arg(fileNameOf(path), because)};
}

TextFileError saveFailed(const QString &path, const QString &failure)
{
    return {TextFileError::Code::writeFailed,
            QStringLiteral("The file “%1” couldn’t be saved: %2").arg(fileNameOf(path), failure)};
}

TextFileError saveError(const QString &path, const FileWriteError &error)
{
    switch (error.code) {
    case FileWriteError::Code::noPermission:
        return saveRefused(path, TextFileError::Code::noPermission, QStringLiteral("you don’t have permission"));
    case FileWriteError::Code::notRegularFile: {
        // It is the end of any chain of links that is not a regular file.
        struct stat status {};
        const mode_t mode = ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
        return saveRefused(path, TextFileError::Code::notRegularFile, notRegularReason(mode));
    }
    case FileWriteError::Code::noSuchFolder:
        return saveRefused(path, TextFileError::Code::noSuchFolder,
                           QStringLiteral("the folder “%1” doesn’t exist").arg(QDir(QFileInfo(path).absolutePath()).dirName()));
    default:
        return saveFailed(path, error.message);
    }
}

// What a person is told when the file holds the new text but the disk may not have it yet.
QString unsyncedWarning(const QString &path, const FileWriteError &error)
{
    return QStringLiteral("The file “%1” holds the new text, but the system could not confirm that it reached the disk: "
                          "%2 Should the computer stop before it does, the file may hold its old text again.")
        .arg(fileNameOf(path), error.message);
}

// What a replacement of the file at `to` tells the one who saved.
std::expected<SavedTextFile, TextFileError> savedOrWhyNot(const QString &to,
                                                          const std::expected<AtomicFile::Written, FileWriteError> &written)
{
    if (!written)
        return std::unexpected(saveError(to, written.error()));
    if (written->folderNotSynced)
        return SavedTextFile{unsyncedWarning(to, *written->folderNotSynced)};
    return SavedTextFile{};
}

// --- Reading ----------------------------------------------------------------------------------

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

TextFileError cancelledRead(const QString &path)
{
    return {TextFileError::Code::cancelled, QStringLiteral("Reading “%1” was cancelled.").arg(fileNameOf(path))};
}

// A read on a worker reads this much at a time between asking whether to go on.
constexpr qsizetype bytesPerRead = qsizetype(8) << 20;

// Fills `into` from `offset` of the file, `into.size()` bytes, carrying on after short reads
// and interruptions. Returns the bytes read (fewer at the file's end) or -errno.
qsizetype readAt(int fd, char *into, qsizetype size, qint64 offset)
{
    qsizetype filled = 0;
    while (filled < size) {
        const ssize_t count = ::pread(fd, into + filled, size_t(size - filled), off_t(offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -errno;
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

// Reads [from, from + size) of the file into `bytes` at the same place, in parts side by side:
// the copy and the faults into the fresh buffer spread over the cores. Returns the bytes read
// (fewer when the file has shrunk) or -errno.
qsizetype readSlice(int fd, char *bytes, qint64 from, qsizetype size)
{
    const int parts = ParallelParts::count(size);
    std::vector<qsizetype> read(size_t(parts), 0);
    ParallelParts::run(parts, [&](int part) {
        const qsizetype start = size * part / parts;
        const qsizetype length = size * (part + 1) / parts - start;
        read[size_t(part)] = readAt(fd, bytes + from + start, length, from + start);
    });
    qsizetype total = 0;
    for (int part = 0; part < parts; ++part) {
        const qsizetype length = size * (part + 1) / parts - size * part / parts;
        if (read[size_t(part)] < 0)
            return read[size_t(part)];
        total += read[size_t(part)];
        // A part cut short means the file ended there; what later parts read is not its text.
        if (read[size_t(part)] < length)
            return total;
    }
    return total;
}

std::expected<QByteArray, TextFileError> readWhole(int fd, const QString &path, qint64 expectedSize,
                                                   const TextFileIO::ReadProgress *progress)
{
    // One spare byte, so that a file of the size it claims is read to its end without growing
    // the buffer; a file that grows meanwhile (or claims 0, as /proc does) grows it.
    QByteArray bytes(qMax<qint64>(expectedSize, 0) + 1, Qt::Uninitialized);
    const qsizetype slice = progress ? bytesPerRead : std::numeric_limits<qsizetype>::max();
    qsizetype filled = 0;
    // The size it claims, in slices read side by side; whatever follows (a file that grew, or
    // one that claims no size) one read after the other.
    bool shrank = false;
    while (filled < expectedSize && !shrank) {
        if (progress && progress->isCancelled && progress->isCancelled())
            return std::unexpected(cancelledRead(path));
        const qsizetype wanted = std::min<qsizetype>(expectedSize - filled, slice);
        const qsizetype count = readSlice(fd, bytes.data(), filled, wanted);
        if (count < 0)
            return std::unexpected(readError(path, int(-count)));
        filled += count;
        shrank = count < wanted;
        if (progress && progress->advanced)
            progress->advanced(filled, std::max<qint64>(expectedSize, filled));
    }
    if (::lseek(fd, off_t(filled), SEEK_SET) < 0)
        return std::unexpected(readError(path, errno));
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        if (progress && progress->isCancelled && progress->isCancelled())
            return std::unexpected(cancelledRead(path));
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(std::min(bytes.size() - filled, slice)));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(readError(path, errno));
        }
        if (count == 0)
            break;
        filled += count;
        if (progress && progress->advanced)
            progress->advanced(filled, std::max<qint64>(expectedSize, filled));
    }
    bytes.resize(filled);
    return bytes;
}

std::expected<QByteArray, TextFileError> readContents(const QString &url, const TextFileIO::ReadProgress *progress)
{
    // Non-blocking, so that opening a pipe with no writer returns at once; the type check then
    // refuses it (and devices, folders, sockets) before a single byte is read.
    FileDescriptor file(::open(QFile::encodeName(url).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return std::unexpected(readError(url, errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(readError(url, errno));
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(TextFileError{TextFileError::Code::notRegularFile,
            QStringLiteral("The file “%1” couldn’t be opened because %2.")
                .arg(fileNameOf(url), notRegularReason(status.st_mode))});
    }
    try {
        return readWhole(file.get(), url, status.st_size, progress);
    } catch (const std::bad_alloc &) {
        return std::unexpected(TextFileError{
            TextFileError::Code::readFailed,
            QStringLiteral("The file “%1” couldn’t be opened because there is not enough memory to hold it.")
                .arg(fileNameOf(url))});
    }
}

std::expected<LoadedFile, TextFileError> loadReporting(const QString &url, const TextFileIO::ReadProgress *progress)
{
    std::expected<QByteArray, TextFileError> bytes = readContents(url, progress);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto cancelled = [progress] { return progress && progress->isCancelled && progress->isCancelled(); };
    if (cancelled())
        return std::unexpected(cancelledRead(url));
    auto [text, encoding] = TextFileIO::decode(*bytes);
    // The bytes go as soon as they are text: at no time are the file and more than one text held.
    bytes->clear();
    if (cancelled())
        return std::unexpected(cancelledRead(url));
    const LineEnding lineEnding = TextFileIO::detectLineEnding(text);
    return LoadedFile{TextFileIO::normalizeLineBreaks(std::move(text)), encoding, lineEnding};
}

} // namespace

namespace TextFileIO {

std::optional<QString> decodeStrictly(QByteArrayView bytes, const TextEncoding &encoding)
{
    return CharacterSetCodec::decode(bytes, encoding.characterSet);
}

std::pair<QString, TextEncoding> decode(QByteArrayView bytes)
{
    // The three marks exclude each other, so at most one of these conversions runs.
    struct Marked {
        const char *mark;
        qsizetype length;
        const TextEncoding &encoding;
    };
    for (const Marked &marked : {Marked{"\xEF\xBB\xBF", 3, TextEncoding::utf8BOM()},
                                 Marked{"\xFF\xFE", 2, TextEncoding::utf16LE()},
                                 Marked{"\xFE\xFF", 2, TextEncoding::utf16BE()}}) {
        if (startsWith(bytes, marked.mark, marked.length)) {
            if (auto text = decodeStrictly(bytes.sliced(marked.length), marked.encoding))
                return {std::move(*text), marked.encoding};
            break;
        }
    }
    for (const TextEncoding &encoding : {TextEncoding::utf8(), TextEncoding::windows1252(), TextEncoding::latin1()}) {
        if (auto text = decodeStrictly(bytes, encoding))
            return {std::move(*text), encoding};
    }
    // Latin-1 takes every byte, so this is only the last word should that ever change.
    return {QString::fromUtf8(bytes), TextEncoding::utf8()};
}

LineEnding detectLineEnding(QStringView text)
{
    // Walking UTF-16 units gives the same counts as walking scalars: only CR and LF count, and
    // the second half of a surrogate pair meets a flag the first half has already cleared.
    constexpr qint64 limit = 400;
    qint64 crlf = 0;
    qint64 lf = 0;
    qint64 cr = 0;
    bool afterCR = false;
    for (QChar unit : text) {
        if (unit == u'\n') {
            ++(afterCR ? crlf : lf);
            afterCR = false;
        } else if (unit == u'\r') {
            if (afterCR)
                ++cr;
            afterCR = true;
        } else if (afterCR) {
            ++cr;
            afterCR = false;
        } else {
            continue;
        }
        if (crlf + lf + cr > limit)
            break;
    }
    if (afterCR)
        ++cr;
    if (crlf > 0 && crlf >= lf && crlf >= cr)
        return LineEnding::crlf;
    if (cr > crlf && cr > lf)
        return LineEnding::cr;
    return LineEnding::lf;
}

QString normalizeLineBreaks(QString text)
{
    qsizetype from = text.indexOf(u'\r');
    if (from < 0)
        return text;
    // In one pass and in place: the text only shrinks, so what is written never overtakes what
    // is still to be read. Each round turns the CR at `from` (and an LF after it) into one LF and
    // moves the units up to the next CR down behind it.
    QChar *units = text.data();
    const qsizetype size = text.size();
    qsizetype to = from;
    while (from < size) {
        units[to++] = u'\n';
        from += from + 1 < size && units[from + 1] == u'\n' ? 2 : 1;
        const qsizetype nextCR = QStringView(units + from, size - from).indexOf(u'\r');
        const qsizetype stop = nextCR < 0 ? size : from + nextCR;
        std::copy(units + from, units + stop, units + to);
        to += stop - from;
        from = stop;
    }
    text.truncate(to);
    return text;
}

std::expected<QByteArray, TextFileError> readContents(const QString &url)
{
    return ::readContents(url, nullptr);
}

std::expected<LoadedFile, TextFileError> load(const QString &url)
{
    return loadReporting(url, nullptr);
}

std::expected<LoadedFile, TextFileError> load(const QString &url, const ReadProgress &progress)
{
    return loadReporting(url, &progress);
}

std::expected<std::vector<QByteArray>, TextFileError> encode(QStringView text, const QString &to,
                                                             const TextEncoding &encoding, LineEnding lineEnding)
{
    // Cut where no surrogate pair is parted: half of one on its own would be unwritable.
    const int parts = ParallelParts::count(text.size() * qsizetype(sizeof(QChar)));
    std::vector<qsizetype> cuts(size_t(parts) + 1, text.size());
    cuts[0] = 0;
    for (int part = 1; part < parts; ++part) {
        qsizetype cut = std::max(cuts[size_t(part) - 1], text.size() * part / parts);
        if (cut > 0 && cut < text.size() && text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
            ++cut;
        cuts[size_t(part)] = cut;
    }
    // Each part in one buffer, with room for as many bytes as units (two each in UTF-16) and an
    // eighth more, so that mostly-ASCII text never moves as it grows.
    const qsizetype bytesPerUnit = encoding.characterSet == TextEncoding::CharacterSet::utf16LittleEndian
            || encoding.characterSet == TextEncoding::CharacterSet::utf16BigEndian
        ? 2
        : 1;
    auto bytes = std::vector<QByteArray>(size_t(parts));
    auto unwritable = std::vector<std::optional<qsizetype>>(size_t(parts));
    ParallelParts::run(parts, [&](int part) {
        const qsizetype from = cuts[size_t(part)];
        const qsizetype length = cuts[size_t(part) + 1] - from;
        QByteArray &out = bytes[size_t(part)];
        out.reserve(length * bytesPerUnit + length / 8 + 64);
        EncodedPieces pieces(text.sliced(from, length), encoding, lineEnding, part == 0);
        while (const std::optional<QByteArrayView> piece = pieces.next()) {
            if (piece->isEmpty())
                return;
            out += *piece;
        }
        unwritable[size_t(part)] = from + pieces.unwritable.value_or(0);
    });
    for (const std::optional<qsizetype> &offset : unwritable) {
        if (offset)
            return std::unexpected(unwritableCharacter(to, text, *offset, encoding));
    }
    return bytes;
}

std::expected<SavedTextFile, TextFileError> write(std::span<const QByteArray> pieces, const QString &to)
{
    std::vector<QByteArrayView> views(pieces.begin(), pieces.end());
    return savedOrWhyNot(to, AtomicFile::write(to, AtomicFile::Chunks(views)));
}

std::expected<SavedTextFile, TextFileError> save(QStringView text, const QString &to, const TextEncoding &encoding,
                                        LineEnding lineEnding)
{
    EncodedPieces pieces(text, encoding, lineEnding);
    const std::expected<AtomicFile::Written, FileWriteError> written = AtomicFile::write(to, [&pieces] { return pieces.next(); });
    if (pieces.unwritable)
        return std::unexpected(unwritableCharacter(to, text, *pieces.unwritable, encoding));
    return savedOrWhyNot(to, written);
}

} // namespace TextFileIO
