#include "Core/Find/FileSearch.h"

#include "Core/Find/CandidateFile.h"
#include "Core/Find/CandidateWalk.h"
#include "Core/Find/FileQueryMatcher.h"
#include "Core/Find/FindMatcher.h"
#include "Core/Find/ParallelFileScan.h"
#include "Core/TextFiles/TextFileIO.h"

#include <QTextBoundaryFinder>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstring>

namespace {

bool isLineBreak(QChar character)
{
    return character == QLatin1Char('\n') || character == QLatin1Char('\r');
}

// The breaks a reader sees at the ends of a line's text.
bool isNewline(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// The first `limit` characters as a reader counts them: a letter with its accents is one.
QString firstCharacters(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype counted = 0;
    qsizetype end = 0;
    while (counted < limit) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++counted;
    }
    return text.left(end);
}

// Walks a text once from its start, counting lines and the "\r" that an editor drops from
// each "\r\n", for offsets asked in ascending order.
class LineCounter {
public:
    explicit LineCounter(QStringView text) : m_text(text) {}

    void advance(qsizetype to)
    {
        for (; m_at < to && m_at < m_text.size(); ++m_at) {
            const QChar unit = m_text[m_at];
            const bool pairedReturn = unit == QLatin1Char('\r') && m_at + 1 < m_text.size()
                && m_text[m_at + 1] == QLatin1Char('\n');
            if (pairedReturn)
                ++m_droppedReturns;
            else if (isLineBreak(unit))
                ++m_line;
        }
    }
    qint64 line() const { return m_line; }
    qsizetype editorOffset() const { return m_at - m_droppedReturns; }

private:
    QStringView m_text;
    qsizetype m_at = 0;
    qint64 m_line = 1;
    qsizetype m_droppedReturns = 0;
};

struct FileScan {
    QList<FileSearchHit> hits;
    // Over the walk's size limit: no candidate, so not counted among the files searched.
    bool tooLarge = false;
};

std::function<bool()> orNever(const std::function<bool()> &isCancelled)
{
    if (isCancelled)
        return isCancelled;
    return [] { return false; };
}

CandidateWalk walkOf(const FindEngine::FileSearchScope &scope)
{
    return CandidateWalk(scope.root, scope.fileFilter, scope.excludedPaths, scope.exclusionRoot);
}

// A file that can match at all: its bytes (in the scanner's buffer) and their decoded text.
struct SearchableText {
    QByteArrayView bytes;
    QString text;
};

// The file's text when it can match at all; none when it cannot, and the reading's problem when
// it could not be read. `buffer` is the scanner's own, kept from file to file.
std::expected<std::optional<SearchableText>, CandidateFile::Problem>
searchableText(const FileQueryMatcher &matcher, const QString &path, QByteArray &buffer)
{
    if (const std::expected<void, CandidateFile::Problem> read = CandidateFile::read(path, buffer); !read)
        return std::unexpected(read.error());
    if (!matcher.mayMatch(buffer))
        return std::nullopt;
    return SearchableText{buffer, TextFileIO::decode(buffer).first};
}

bool isAsciiText(QByteArrayView bytes)
{
    return std::none_of(bytes.cbegin(), bytes.cend(), [](char b) { return (unsigned char)b >= 0x80; });
}

// ASCII capitals to small letters, every other byte as it is.
constexpr std::array<unsigned char, 256> asciiFold = [] {
    std::array<unsigned char, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
    return table;
}();

bool foldedEqual(const unsigned char *bytes, const unsigned char *pattern, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (asciiFold[bytes[i]] != pattern[i])
            return false;
    }
    return true;
}

// Horspool over folded bytes, `pattern` in small letters, from `start`; -1 where it is not.
// A shift for both cases of each byte keeps branches out of the loop.
qsizetype foldedIndexOf(const unsigned char *bytes, qsizetype size, const unsigned char *pattern, qsizetype n,
                        qsizetype start)
{
    std::array<qsizetype, 256> shift;
    shift.fill(n);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        shift[pattern[i]] = n - 1 - i;
        if (pattern[i] >= 'a' && pattern[i] <= 'z')
            shift[pattern[i] - 32] = n - 1 - i;
    }
    const unsigned char last = pattern[n - 1];
    while (start <= size - n) {
        const unsigned char end = bytes[start + n - 1];
        if (asciiFold[end] == last && foldedEqual(bytes + start, pattern, n - 1))
            return start;
        start += shift[end];
    }
    return -1;
}

#ifdef __SSE2__
// Sixteen places at a time: where the first and the last byte of the needle both agree, in
// either case, the place is looked at whole. `start` ends where the blocks end, for the rest to
// be looked at byte by byte.
qsizetype foldedIndexOfBlocks(const unsigned char *bytes, qsizetype size, const unsigned char *pattern, qsizetype n,
                              qsizetype &start, bool *beyondAscii = nullptr)
{
    __m128i seen = _mm_setzero_si128();
    // Setting bit 5 makes the two cases of a letter one byte; other bytes are compared as they are.
    const auto caseBit = [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? 0x20 : 0); };
    const __m128i first = _mm_set1_epi8(char(pattern[0]));
    const __m128i last = _mm_set1_epi8(char(pattern[n - 1]));
    const __m128i firstCase = _mm_set1_epi8(caseBit(pattern[0]));
    const __m128i lastCase = _mm_set1_epi8(caseBit(pattern[n - 1]));
    for (; start + n - 1 + 16 <= size; start += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + start));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + start + n - 1));
        const __m128i agree = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, firstCase), first),
                                            _mm_cmpeq_epi8(_mm_or_si128(tails, lastCase), last));
        seen = _mm_or_si128(seen, heads);
        for (unsigned mask = unsigned(_mm_movemask_epi8(agree)); mask != 0; mask &= mask - 1) {
            const qsizetype at = start + std::countr_zero(mask);
            if (foldedEqual(bytes + at, pattern, n))
                return at;
        }
    }
    if (beyondAscii)
        *beyondAscii = _mm_movemask_epi8(seen) != 0;
    return -1;
}
#endif

// Reads an expression's top level from its start for runs of plain characters, each of which
// every match must hold. It stops, keeping what it found, where it cannot tell for sure: at a
// group, a set, quoting; and gives nothing at all where a run could be left out of a match
// (an alternation anywhere).
class RequiredLiteralScan {
public:
    explicit RequiredLiteralScan(QStringView pattern) : m_pattern(pattern) {}

    QByteArray longestRun()
    {
        if (m_pattern.contains(QLatin1Char('|')) || m_pattern.contains(u"\\Q"))
            return {};
        for (qsizetype at = 0; at < m_pattern.size();) {
            const std::optional<qsizetype> next = step(at);
            if (!next)
                break;
            at = *next;
        }
        endRun();
        return m_longest;
    }

private:
    // Takes the atom or quantifier at `at`; none where the scan must stop.
    std::optional<qsizetype> step(qsizetype at)
    {
        const QChar c = m_pattern[at];
        switch (c.unicode()) {
        case u'(':
        case u')':
        case u'[':
            return std::nullopt;
        case u'?':
        case u'*':
            dropLast();
            return at + 1;
        case u'{': {
            dropLast();
            const qsizetype close = m_pattern.indexOf(QLatin1Char('}'), at);
            return close < 0 ? std::nullopt : std::optional<qsizetype>(close + 1);
        }
        case u'+':
            // The atom before is there at least once, but what follows need not touch it.
            endRun();
            return at + 1;
        case u'.':
        case u'^':
        case u'$':
            endRun();
            return at + 1;
        case u'\\': {
            if (at + 1 >= m_pattern.size())
                return std::nullopt;
            const QChar escaped = m_pattern[at + 1];
            if (escaped.unicode() < 0x80 && !escaped.isLetterOrNumber()) {
                take(escaped);
                return at + 2;
            }
            // A class or an anchor of one letter; any other letter or digit may spell a
            // character over the ones that follow (\x41, \0101, \cA) or a reference.
            static constexpr QStringView oneLetter = u"wWdDsSbBAzZGhHvVRX";
            if (!oneLetter.contains(escaped))
                return std::nullopt;
            endRun();
            return at + 2;
        }
        default:
            take(c);
            return at + 1;
        }
    }

    void take(QChar c)
    {
        if (c.unicode() >= 0x80) {
            endRun();
            return;
        }
        m_run.append(char(c.unicode()));
    }
    // The last character taken was made optional by a quantifier.
    void dropLast()
    {
        m_run.chop(1);
        endRun();
    }
    void endRun()
    {
        if (m_run.size() > m_longest.size())
            m_longest = m_run;
        m_run.clear();
    }

    QStringView m_pattern;
    QByteArray m_run;
    QByteArray m_longest;
};

} // namespace

namespace FindEngine {

std::optional<QByteArray> requiredLiteral(QStringView expression)
{
    QByteArray run = RequiredLiteralScan(expression).longestRun();
    // One byte rejects too few files to pay for the look.
    if (run.size() < 2)
        return std::nullopt;
    return run;
}

std::optional<QByteArray> literalNeedle(QStringView pattern, const FindOptions &options)
{
    const std::optional<QByteArray> bytes
        = options.useRegex ? requiredLiteral(pattern) : std::optional<QByteArray>(pattern.toUtf8());
    if (!bytes || bytes->isEmpty() || !isAsciiText(*bytes))
        return std::nullopt;
    return options.matchCase ? *bytes : bytes->toLower();
}

bool contains(QByteArrayView data, QByteArrayView needle, bool ignoringCase)
{
    return indexOf(data, needle, ignoringCase, 0) >= 0;
}

qsizetype indexOf(QByteArrayView data, QByteArrayView needle, bool ignoringCase, qsizetype from)
{
    const qsizetype n = needle.size();
    if (from < 0 || data.size() - from < n)
        return -1;
    if (n == 0)
        return from;
    if (!ignoringCase) {
        const void *found = ::memmem(data.data() + from, size_t(data.size() - from), needle.data(), size_t(n));
        return found ? static_cast<const char *>(found) - data.data() : -1;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const auto *pattern = reinterpret_cast<const unsigned char *>(needle.data());
    qsizetype start = from;
#ifdef __SSE2__
    if (n >= 2) {
        const qsizetype found = foldedIndexOfBlocks(bytes, data.size(), pattern, n, start);
        if (found >= 0)
            return found;
    }
#endif
    return foldedIndexOf(bytes, data.size(), pattern, n, start);
}

NeedleLook lookFor(QByteArrayView data, QByteArrayView needle)
{
    NeedleLook look;
    const qsizetype n = needle.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype start = 0;
#ifdef __SSE2__
    if (n >= 2 && data.size() >= n) {
        const auto *pattern = reinterpret_cast<const unsigned char *>(needle.data());
        look.found = foldedIndexOfBlocks(bytes, data.size(), pattern, n, start, &look.beyondAscii) >= 0;
        if (look.found)
            return look;
        // The rest is shorter than a block and the needle.
        look.found = foldedIndexOf(bytes, data.size(), pattern, n, start) >= 0;
        for (qsizetype at = start; !look.beyondAscii && at < data.size(); ++at)
            look.beyondAscii = bytes[at] >= 0x80;
        return look;
    }
#endif
    look.found = indexOf(data, needle, true, 0) >= 0;
    look.beyondAscii = !isAsciiText(data);
    return look;
}

QString lineText(QStringView text, TextRange range)
{
    const TextRange clamped = range.clampedTo(text.size());
    qsizetype start = clamped.location;
    while (start > 0 && !isLineBreak(text[start - 1]))
        --start;
    qsizetype end = clamped.isEmpty() ? clamped.location : clamped.end() - 1;
    while (end < text.size() && !isLineBreak(text[end]))
        ++end;
    while (start < end && isNewline(text[start]))
        ++start;
    while (end > start && isNewline(text[end - 1]))
        --end;
    return firstCharacters(text.sliced(start, end - start).toString(), lineTextLimit);
}

QList<FileSearchHit> hitsFor(const QString &path, QStringView text, const QList<TextRange> &ranges)
{
    QList<FileSearchHit> hits;
    hits.reserve(ranges.size());
    LineCounter counter(text);
    for (const TextRange &range : ranges) {
        FileSearchHit hit;
        hit.path = path;
        counter.advance(range.location);
        hit.line = counter.line();
        const qsizetype editorStart = counter.editorOffset();
        counter.advance(range.end());
        hit.editorRange = TextRange::fromBounds(editorStart, counter.editorOffset());
        hit.range = range;
        hit.lineText = lineText(text, range);
        hits.append(std::move(hit));
    }
    return hits;
}

QList<FileSearchHit> searchFiles(const FileSearchScope &scope, const FileSearchQuery &query, qsizetype maxHits,
                                 const std::function<bool()> &isCancelled, const SearchProgress &onProgress)
{
    QList<FileSearchHit> hits;
    const std::function<bool()> cancelled = orNever(isCancelled);
    if (!FileQueryMatcher(query).isUsable() || maxHits <= 0)
        return hits;
    using Scan = ParallelFileScan<FileScan>;
    const Scan::ScannerFactory makeScanner = [&](std::function<bool()> isOver) {
        return [matcher = std::make_shared<FileQueryMatcher>(query, std::move(isOver)),
                buffer = std::make_shared<QByteArray>()](const QString &path) {
            FileScan scan;
            const auto file = searchableText(*matcher, path, *buffer);
            scan.tooLarge = !file && file.error() == CandidateFile::Problem::tooLarge;
            if (!file || !*file)
                return scan;
            const SearchableText &searchable = **file;
            const std::expected<QList<TextRange>, FindError> ranges
                = matcher->ranges(searchable.text, searchable.bytes, maxHitsPerFile);
            if (ranges)
                scan.hits = hitsFor(path, searchable.text, *ranges);
            return scan;
        };
    };
    qint64 filesSearched = 0;
    Scan::run(walkOf(scope), makeScanner, [&](const QString &, FileScan &&scan) {
        if (!scan.tooLarge)
            ++filesSearched;
        const QList<FileSearchHit> kept = scan.hits.first(std::min(scan.hits.size(), maxHits - hits.size()));
        hits.append(kept);
        if (onProgress)
            onProgress(filesSearched, kept);
        return hits.size() < maxHits;
    }, cancelled);
    return hits;
}

QList<FileMatchCount> countMatches(const FileSearchScope &scope, const FileSearchQuery &query,
                                   QStringList *tookTooLong)
{
    struct Count {
        qsizetype matches = 0;
        bool tookTooLong = false;
    };
    QList<FileMatchCount> counts;
    if (!FileQueryMatcher(query).isUsable())
        return counts;
    using Scan = ParallelFileScan<Count>;
    const std::function<bool()> never = orNever({});
    const Scan::ScannerFactory makeScanner = [&](std::function<bool()> isOver) {
        return [matcher = std::make_shared<FileQueryMatcher>(query, std::move(isOver)),
                buffer = std::make_shared<QByteArray>()](const QString &path) {
            Count count;
            const auto file = searchableText(*matcher, path, *buffer);
            if (!file || !*file)
                return count;
            const auto walked = matcher->forEachMatch((*file)->text, (*file)->bytes, [&count](const FindMatcher &) {
                ++count.matches;
                return true;
            });
            if (!walked)
                count = Count{0, true};
            return count;
        };
    };
    Scan::run(walkOf(scope), makeScanner, [&](const QString &path, Count &&count) {
        if (count.matches > 0)
            counts.append(FileMatchCount{path, count.matches});
        if (count.tookTooLong && tookTooLong)
            tookTooLong->append(path);
        return true;
    }, never);
    return counts;
}

} // namespace FindEngine
