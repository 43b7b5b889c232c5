#include "Core/TextFiles/TextFileIO.h"

#include "Platform/AtomicFile.h"
#include "Platform/HugePages.h"
#include "Text/TextStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <unicode/ucnv.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using CharacterSet = TextEncoding::CharacterSet;

// Where the text cannot be written: the offset of the first UTF-16 unit that has no form in the
// target character set.
using Encoded = std::expected<QByteArray, qsizetype>;

// --- Byte-order marks -------------------------------------------------------------------------

bool startsWith(QByteArrayView bytes, const char *mark, qsizetype length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), mark, size_t(length)) == 0;
}

// A string of `units` uninitialised units with the capacity to spare that lets a text storage
// take it as its own memory: a file's text is decoded once, into the memory that will hold it
// for editing. Pages of the spare room that are never written cost nothing.
QString textWithRoom(qsizetype units)
{
    QString text;
    text.reserve(units + TextStorage::roomToGrow(units));
    text.resize(units);
    HugePages::advise(text.data(), size_t(text.capacity()) * sizeof(QChar));
    return text;
}

// --- ICU converters ---------------------------------------------------------------------------

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

const char *icuName(CharacterSet characterSet)
{
    switch (characterSet) {
    case CharacterSet::windows1252:
        return "windows-1252";
    case CharacterSet::macRoman:
        return "macintosh";
    case CharacterSet::windows1251:
        return "windows-1251";
    case CharacterSet::shiftJIS:
        return "Shift_JIS";
    case CharacterSet::eucJP:
        return "EUC-JP";
    default:
        return nullptr;
    }
}

// ICU's own stop callback lets a "default ignorable" character it has no mapping for (a
// zero-width space, a direction mark, a variation selector, …) pass as if written, so the
// character would vanish from the file. This one leaves ICU's error in place for every
// character without a mapping, which ends the conversion there; the other reasons (reset,
// close, clone) carry no error and need nothing.
void stopAtEveryUnmappedCharacter(const void *, UConverterFromUnicodeArgs *, const UChar *, int32_t, UChar32,
                                  UConverterCallbackReason, UErrorCode *)
{
}

// A converter that stops at the first byte or character it has no mapping for, instead of
// putting a substitute in its place: decoding must fail over to the next candidate, and saving
// must never lose a character silently. Opened per call, since converters are not thread-safe
// and opening one from ICU's shared tables is cheap.
Converter openStrictConverter(CharacterSet characterSet)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(icuName(characterSet), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), stopAtEveryUnmappedCharacter, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

std::optional<QString> decodeWithIcu(QByteArrayView bytes, CharacterSet characterSet)
{
    Converter converter = openStrictConverter(characterSet);
    if (!converter)
        return std::nullopt;
    // None of these sets makes more UTF-16 units than it reads bytes, save for a rare pair from
    // a three-byte sequence; the loop grows the buffer should one ever need more.
    QString text = textWithRoom(bytes.size() + 16);
    const char *source = bytes.data();
    const char *sourceEnd = source + bytes.size();
    qsizetype written = 0;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        auto *begin = reinterpret_cast<UChar *>(text.data());
        UChar *target = begin + written;
        ucnv_toUnicode(converter.get(), &target, begin + text.size(), &source, sourceEnd, nullptr, true, &status);
        written = target - begin;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(text.size() * 2);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        break;
    }
    text.resize(written);
    return text;
}

Encoded encodeWithIcu(QStringView text, CharacterSet characterSet)
{
    Converter converter = openStrictConverter(characterSet);
    if (!converter)
        return std::unexpected(qsizetype(0));
    QByteArray bytes((text.size() + 16) * ucnv_getMaxCharSize(converter.get()), Qt::Uninitialized);
    const auto *begin = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *source = begin;
    char *target = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, begin + text.size(), nullptr,
                     true, &status);
    if (U_FAILURE(status)) {
        // The stop callback has consumed the offending character; ICU keeps it aside.
        UChar invalid[8];
        int8_t invalidLength = sizeof invalid / sizeof *invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(converter.get(), invalid, &invalidLength, &ignored);
        if (U_FAILURE(ignored))
            invalidLength = 0;
        return std::unexpected(qMax(qsizetype(0), qsizetype(source - begin) - invalidLength));
    }
    bytes.resize(target - bytes.data());
    return bytes;
}

// --- Windows-1252 -----------------------------------------------------------------------------

// The published code page leaves five values unassigned. ICU's converter maps them to the C1
// controls of the same number and back, which would make every byte valid Windows-1252 and
// leave ISO Latin-1 unreachable. Refusing them both ways keeps decoding and encoding inverse:
// such a file reads as Latin-1 and saves back byte for byte.
constexpr bool isWindows1252Hole(unsigned value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

std::optional<QString> decodeWindows1252(QByteArrayView bytes)
{
    for (char byte : bytes) {
        if (isWindows1252Hole(static_cast<unsigned char>(byte)))
            return std::nullopt;
    }
    return decodeWithIcu(bytes, CharacterSet::windows1252);
}

Encoded encodeWindows1252(QStringView text)
{
    qsizetype hole = 0;
    while (hole < text.size() && !isWindows1252Hole(text[hole].unicode()))
        ++hole;
    Encoded bytes = encodeWithIcu(text.first(hole), CharacterSet::windows1252);
    if (!bytes || hole == text.size())
        return bytes;
    return std::unexpected(hole);
}

// --- Unicode and the one-byte sets Qt converts exactly -------------------------------------------

QStringDecoder strictUtf8Decoder()
{
    // Stateless: a sequence cut off at the end is an error rather than state kept for more
    // input. ConvertInitialBom: a U+FEFF at the start stays in the text.
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

// The number of UTF-16 units that well-formed UTF-8 makes, or -1 when the bytes are not
// well-formed: the sequences of the Unicode standard only, so no overlong forms, surrogates,
// values past U+10FFFF or sequence cut off at the end. Sixteen ASCII bytes at a time.
qsizetype strictUtf8Units(const unsigned char *bytes, qsizetype size)
{
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < size) {
        if (i + 16 <= size) {
            quint64 first;
            quint64 second;
            std::memcpy(&first, bytes + i, 8);
            std::memcpy(&second, bytes + i + 8, 8);
            if (((first | second) & 0x8080808080808080ULL) == 0) {
                i += 16;
                units += 16;
                continue;
            }
        }
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            i += 1;
            units += 1;
            continue;
        }
        // The lead byte fixes the length and narrows the range of the second byte.
        qsizetype length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return -1;
        }
        if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high)
            return -1;
        for (qsizetype k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return -1;
        }
        i += length;
        units += length == 4 ? 2 : 1;
    }
    return units;
}

// Runs work(0) … work(parts - 1), each part on its own thread but the first, which runs on the
// caller's. Parts no thread could be started for run on the caller's thread too.
void forEachPart(int parts, const std::function<void(int)> &work)
{
    std::vector<std::thread> helpers;
    int started = 1;
    try {
        for (; started < parts; ++started)
            helpers.emplace_back(work, started);
    } catch (const std::system_error &) {
    }
    for (int part = started; part < parts; ++part)
        work(part);
    work(0);
    for (std::thread &helper : helpers)
        helper.join();
}

// Large files are decoded in parts on several cores. At tens of megabytes the page faults of
// the new text cost as much as the conversion itself, and both spread well. A first pass checks
// each part and counts its UTF-16 units, so that the second can convert every part straight
// into its place in the one text.
constexpr qsizetype bytesPerPart = 2 * 1024 * 1024;
constexpr int mostParts = 8;

std::optional<QString> decodeUtf8InParts(QByteArrayView bytes, int parts)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    // Each part starts at a character's first byte; more than three continuation bytes in a row
    // are not UTF-8 at all.
    std::vector<qsizetype> cuts(size_t(parts) + 1, size);
    cuts[0] = 0;
    for (int part = 1; part < parts; ++part) {
        qsizetype cut = std::max(cuts[size_t(part) - 1], size * part / parts);
        for (int skipped = 0; cut < size && (data[cut] & 0xC0) == 0x80; ++skipped, ++cut) {
            if (skipped == 3)
                return std::nullopt;
        }
        cuts[size_t(part)] = cut;
    }

    std::vector<qsizetype> offsets(size_t(parts) + 1, 0);
    forEachPart(parts, [&](int part) {
        offsets[size_t(part) + 1]
            = strictUtf8Units(data + cuts[size_t(part)], cuts[size_t(part) + 1] - cuts[size_t(part)]);
    });
    for (int part = 0; part < parts; ++part) {
        if (offsets[size_t(part) + 1] < 0)
            return std::nullopt;
        offsets[size_t(part) + 1] += offsets[size_t(part)];
    }

    QString text = textWithRoom(offsets.back());
    QChar *units = text.data();
    std::atomic<bool> failed = false;
    forEachPart(parts, [&](int part) {
        QStringDecoder decoder = strictUtf8Decoder();
        const qsizetype from = cuts[size_t(part)];
        const QChar *end = decoder.appendToBuffer(units + offsets[size_t(part)],
                                                  bytes.sliced(from, cuts[size_t(part) + 1] - from));
        if (decoder.hasError() || end != units + offsets[size_t(part) + 1])
            failed = true;
    });
    if (failed)
        return std::nullopt;
    return text;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    const auto cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const auto parts = int(std::min<qsizetype>({cores, mostParts, bytes.size() / bytesPerPart}));
    if (parts >= 2)
        return decodeUtf8InParts(bytes, parts);
    // Well-formed UTF-8 never makes more UTF-16 units than it has bytes.
    QString text = textWithRoom(bytes.size());
    QStringDecoder decoder = strictUtf8Decoder();
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    if (decoder.hasError())
        return std::nullopt;
    text.truncate(end - text.constData());
    return text;
}

// Unpaired surrogates are refused, as they are when saving, so that a file read as UTF-16 can
// always be written back.
std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text = textWithRoom(bytes.size() / 2);
    if (bigEndian)
        qFromBigEndian<quint16>(bytes.data(), text.size(), text.data());
    else
        qFromLittleEndian<quint16>(bytes.data(), text.size(), text.data());
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

QString decodeLatin1(QByteArrayView bytes)
{
    QString text = textWithRoom(bytes.size());
    QStringDecoder(QStringDecoder::Latin1).appendToBuffer(text.data(), bytes);
    return text;
}

std::optional<QString> decodeAscii(QByteArrayView bytes)
{
    for (char byte : bytes) {
        if (static_cast<unsigned char>(byte) > 0x7F)
            return std::nullopt;
    }
    return decodeLatin1(bytes);
}

// The offset of the first unit that is half of a surrogate pair standing alone, or -1.
qsizetype firstUnpairedSurrogate(QStringView text)
{
    if (text.isValidUtf16())
        return -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return i;
    }
    return -1;
}

Encoded encodeUtf16(QStringView text, bool bigEndian)
{
    if (qsizetype bad = firstUnpairedSurrogate(text); bad >= 0)
        return std::unexpected(bad);
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<quint16>(text.utf16(), text.size(), bytes.data());
    else
        qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

Encoded encodeOneByte(QStringView text, char16_t highest)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > highest)
            return std::unexpected(i);
    }
    return text.toLatin1();
}

Encoded encode(QStringView text, CharacterSet characterSet)
{
    switch (characterSet) {
    case CharacterSet::utf8:
        if (qsizetype bad = firstUnpairedSurrogate(text); bad >= 0)
            return std::unexpected(bad);
        return text.toUtf8();
    case CharacterSet::utf16LittleEndian:
        return encodeUtf16(text, false);
    case CharacterSet::utf16BigEndian:
        return encodeUtf16(text, true);
    case CharacterSet::isoLatin1:
        return encodeOneByte(text, 0xFF);
    case CharacterSet::ascii:
        return encodeOneByte(text, 0x7F);
    case CharacterSet::windows1252:
        return encodeWindows1252(text);
    case CharacterSet::macRoman:
    case CharacterSet::windows1251:
    case CharacterSet::shiftJIS:
    case CharacterSet::eucJP:
        return encodeWithIcu(text, characterSet);
    }
    Q_UNREACHABLE();
    return std::unexpected(qsizetype(0));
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
    EncodedPieces(QStringView text, const TextEncoding &encoding, LineEnding lineEnding)
        : m_text(text),
          m_characterSet(encoding.characterSet),
          m_separator(LineEndings::separator(lineEnding)),
          m_converted(lineEnding != LineEnding::lf ? size_t(unitsPerChunk * m_separator.size()) : 0),
          m_piece(encoding.bom().value_or(QByteArray()))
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
        Encoded encoded = encode(chunk, m_characterSet);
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

std::expected<QByteArray, TextFileError> readWhole(int fd, const QString &path, qint64 expectedSize,
                                                   const TextFileIO::ReadProgress *progress)
{
    // One spare byte, so that a file of the size it claims is read to its end without growing
    // the buffer; a file that grows meanwhile (or claims 0, as /proc does) grows it.
    QByteArray bytes(qMax<qint64>(expectedSize, 0) + 1, Qt::Uninitialized);
    HugePages::advise(bytes.data(), size_t(bytes.size()));
    const qsizetype slice = progress ? bytesPerRead : std::numeric_limits<qsizetype>::max();
    qsizetype filled = 0;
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
    switch (encoding.characterSet) {
    case CharacterSet::utf8:
        return decodeUtf8(bytes);
    case CharacterSet::utf16LittleEndian:
        return decodeUtf16(bytes, false);
    case CharacterSet::utf16BigEndian:
        return decodeUtf16(bytes, true);
    case CharacterSet::isoLatin1:
        return decodeLatin1(bytes);
    case CharacterSet::ascii:
        return decodeAscii(bytes);
    case CharacterSet::windows1252:
        return decodeWindows1252(bytes);
    case CharacterSet::macRoman:
    case CharacterSet::windows1251:
    case CharacterSet::shiftJIS:
    case CharacterSet::eucJP:
        return decodeWithIcu(bytes, encoding.characterSet);
    }
    Q_UNREACHABLE();
    return std::nullopt;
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

std::expected<void, TextFileError> save(QStringView text, const QString &to, const TextEncoding &encoding,
                                        LineEnding lineEnding)
{
    EncodedPieces pieces(text, encoding, lineEnding);
    const std::expected<void, FileWriteError> written = AtomicFile::write(to, [&pieces] { return pieces.next(); });
    if (pieces.unwritable)
        return std::unexpected(unwritableCharacter(to, text, *pieces.unwritable, encoding));
    if (!written)
        return std::unexpected(saveError(to, written.error()));
    return {};
}

} // namespace TextFileIO
