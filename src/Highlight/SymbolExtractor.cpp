#include "Highlight/SymbolExtractor.h"

#include "Core/Documents/SymbolRefresh.h"
#include "Platform/ThreadClock.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <unicode/uregex.h>

#include <algorithm>
#include <memory>
#include <vector>

// The window hands over no more of a text than this reads.
static_assert(SymbolExtractor::searchLimit <= SymbolRefresh::textLimit);

namespace {

// A cheap test of where a pattern cannot match, so the engine is started only where it may.
// Every table pattern here begins "^\s*", so its matches start at line starts. From there, a
// match runs through `leading` units (white space, and word units when `words`) up to one of
// `literals`, which therefore begins no later than the first unit that is not leading. When
// `need` is set, it follows that literal before any `stop`. Units past ASCII count as leading,
// which only ever lets more line starts through.
struct Screen {
    const char *leading = nullptr;
    bool words = false;
    const char16_t *literals[6] = {};
    char16_t need = 0;
    char16_t stop = 0;
};

struct PatternSource {
    const char16_t *pattern = nullptr;
    int group = 0;
    const char *kind = nullptr;
    // No `leading`: the engine tries every position itself.
    Screen screen = {};
};

// Unused slots stay null.
struct Table {
    const char *ids[10];
    PatternSource patterns[4];
};

// The patterns are written for ICU's syntax: "(?i)", look-ahead, "\w", "\s" and lazy "*?".
// The last table serves every id that no other table lists.
constexpr Table tables[] = {
    {{"python", "gdscript"},
     {{uR"(^\s*def\s+([A-Za-z_]\w*))", 1, "func", {"", false, {u"def"}}},
      {uR"(^\s*class\s+([A-Za-z_]\w*))", 1, "class", {"", false, {u"class"}}}}},
    {{"swift"},
     {{uR"(^\s*(?:public |private |internal |fileprivate |open |static |final |@objc )*func\s+([A-Za-z_]\w*))", 1, "func",
       {"publicprivateinternalfileprivateopenstaticfinal@objc", false, {u"func"}}},
      {uR"(^\s*(?:public |private |internal |open |final )*(?:class|struct|enum|protocol|extension|actor)\s+([A-Za-z_]\w*))",
       1, "type",
       {"publicprivateinternalopenfinal", false, {u"class", u"struct", u"enum", u"protocol", u"extension", u"actor"}}}}},
    {{"javascript.js", "typescript", "coffeescript"},
     {{uR"(^\s*(?:export\s+)?(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*))", 1, "func",
       {"exportasync", false, {u"function"}}},
      {uR"(^\s*(?:export\s+)?(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[A-Za-z_$][\w$]*)\s*=>)",
       1, "func", {"export", false, {u"const", u"let", u"var"}}},
      {uR"(^\s*(?:export\s+)?class\s+([A-Za-z_$][\w$]*))", 1, "class", {"export", false, {u"class"}}}}},
    {{"c", "cpp", "objc", "cs", "java", "d", "rust", "go", "php", "kotlin"},
     {{uR"(^\s*(?:[A-Za-z_][\w:<>,\*&\[\]\s]*?\s)?([A-Za-z_]\w*)\s*\([^;]*\)\s*(?:const\s*)?\{)", 1, "func",
       {":<>,*&[]", true, {u"("}, u'{', u';'}},
      {uR"(^\s*(?:pub\s+)?(?:async\s+)?fn\s+([A-Za-z_]\w*))", 1, "func", {"pubasync", false, {u"fn"}}},
      {uR"(^\s*func\s+(?:\([^)]*\)\s*)?([A-Za-z_]\w*))", 1, "func", {"", false, {u"func"}}},
      {uR"(^\s*(?:public|private|protected|internal|static|final|abstract|sealed|\s)*(?:class|struct|interface|enum|trait|impl)\s+([A-Za-z_]\w*))",
       1, "type",
       {"publicprivateprotectedinternalstaticfinalabstractsealed", false,
        {u"class", u"struct", u"interface", u"enum", u"trait", u"impl"}}}}},
    {{"ruby"},
     {{uR"(^\s*def\s+([A-Za-z_][\w.?!]*))", 1, "func", {"", false, {u"def"}}},
      {uR"(^\s*(?:class|module)\s+([A-Za-z_]\w*))", 1, "class", {"", false, {u"class", u"module"}}}}},
    {{"perl", "raku"},
     {{uR"(^\s*sub\s+([A-Za-z_]\w*))", 1, "sub", {"", false, {u"sub"}}},
      {uR"(^\s*package\s+([\w:]+))", 1, "package", {"", false, {u"package"}}}}},
    {{"bash"}, {{uR"(^\s*(?:function\s+)?([A-Za-z_]\w*)\s*\(\s*\))", 1, "func"}}},
    {{"powershell"}, {{uR"(^\s*function\s+([A-Za-z_][\w\-]*))", 1, "func"}}},
    {{"sql", "mssql"},
     {{uR"((?i)^\s*create\s+(?:or\s+replace\s+)?(?:procedure|function)\s+([\w\.\[\]]+))", 1, "routine"},
      {uR"((?i)^\s*create\s+table\s+([\w\.\[\]]+))", 1, "table"}}},
    {{"markdown"}, {{uR"(^(#{1,6})\s+(.+)$)", 2, "heading"}}},
    {{"css"}, {{uR"(^\s*([.#]?[A-Za-z][-\w.:#\s,>]*)\s*\{)", 1, "rule"}}},
    {{"html", "xml"}, {{uR"re(\sid\s*=\s*[\"']([^\"']+)[\"'])re", 1, "id"}}},
    {{"vb", "freebasic", "purebasic"}, {{uR"((?i)^\s*(?:public|private)?\s*(?:sub|function)\s+([A-Za-z_]\w*))", 1, "func"}}},
    {{"lua"}, {{uR"(^\s*(?:local\s+)?function\s+([\w.:]+))", 1, "func"}}},
    {{"pascal"}, {{uR"((?i)^\s*(?:procedure|function)\s+([A-Za-z_]\w*))", 1, "func"}}},
    {{"makefile"}, {{uR"(^([A-Za-z0-9_\-.%/]+)\s*:(?!=))", 1, "target"}}},
    {{"ini", "props", "toml", "registry"}, {{uR"(^\s*\[([^\]]+)\])", 1, "section"}}},
    {{}, {{uR"(^\s*(?:function|def|sub|proc|procedure)\s+([A-Za-z_][\w.]*))", 1, "func"}}},
};

const Table &tableFor(const QString &languageID)
{
    for (const Table &table : tables) {
        for (const char *id : table.ids) {
            if (id && languageID == QLatin1StringView(id))
                return table;
        }
    }
    return std::end(tables)[-1];
}

struct RegexCloser {
    void operator()(URegularExpression *regex) const { uregex_close(regex); }
};
using Regex = std::unique_ptr<URegularExpression, RegexCloser>;

// A compiled pattern is never matched itself, only cloned: a matcher holds its text and
// position, so every extraction needs its own, while the compiled program is shared.
struct Pattern {
    Regex regex;
    int group = 1;
    QString kind;
    Screen screen;
};
using PatternList = std::vector<Pattern>;

struct PatternCache {
    QMutex lock;
    QHash<QString, std::shared_ptr<const PatternList>> byLanguage;
};

PatternCache &patternCache()
{
    static PatternCache cache;
    return cache;
}

// "^\s*" in the tables stands for a line's indentation. As written, "\s" would also take the
// line breaks after it, so that at the first of many blank lines the engine would run through
// all of them and back at every line start: quadratic in the run (the time budget then ends the
// search before the symbols after it) and megabytes of backtracking stack.
QString withIndentationOnly(const char16_t *pattern)
{
    return QString::fromUtf16(pattern).replace(QStringLiteral("^\\s*"),
                                               QStringLiteral("^[^\\S\\r\\n\\x{85}\\x{2028}\\x{2029}]*"));
}

std::shared_ptr<const PatternList> compile(const Table &table)
{
    auto list = std::make_shared<PatternList>();
    for (const PatternSource &source : table.patterns) {
        if (!source.pattern)
            break;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        const QString pattern = withIndentationOnly(source.pattern);
        Regex regex(uregex_open(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()),
                                UREGEX_MULTILINE, &parseError, &status));
        // A pattern the engine refuses is left out for good; the others still serve.
        if (U_FAILURE(status) || !regex)
            continue;
        list->push_back(Pattern{std::move(regex), source.group, QString::fromLatin1(source.kind), source.screen});
    }
    return list;
}

std::shared_ptr<const PatternList> patterns(const LanguageDefinition &language)
{
    PatternCache &cache = patternCache();
    // Held while compiling, so two threads that ask for a new language compile it once.
    QMutexLocker locker(&cache.lock);
    auto found = cache.byLanguage.constFind(language.id);
    if (found != cache.byLanguage.cend())
        return found.value();
    auto list = compile(tableFor(language.id));
    cache.byLanguage.insert(language.id, list);
    return list;
}

// The deadline of one pattern's search, in its thread's processor time. The engine asks it every
// 10,000 backtracking states (a single runaway attempt) and before match attempts (many slow
// attempts in a row); reading the clock only on every so many asks keeps the frequent ones cheap.
struct Deadline {
    ThreadClock::time_point at;
    unsigned asks = 0;
    bool passed = false;

    // `every` is a power of two.
    bool expired(unsigned every = 1)
    {
        if (!passed && (++asks & (every - 1)) == 0 && ThreadClock::now() >= at)
            passed = true;
        return passed;
    }
};

UBool U_CALLCONV continueAfterSteps(const void *context, int32_t)
{
    return !static_cast<Deadline *>(const_cast<void *>(context))->expired();
}

UBool U_CALLCONV continueBeforeAttempt(const void *context, int64_t)
{
    return !static_cast<Deadline *>(const_cast<void *>(context))->expired(1024);
}

bool isLineTerminator(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// Lines that end within [from, to): a "\r\n" ends once, at its "\n".
qint64 lineEndsBetween(QStringView text, qsizetype from, qsizetype to)
{
    qint64 ends = 0;
    const char16_t *units = text.utf16();
    for (qsizetype i = from; i < to; ++i) {
        const char16_t unit = units[i];
        if (unit > u'\r' && unit < 0x0085)
            continue;
        if (unit == u'\r')
            ends += (i + 1 < text.size() && units[i + 1] == u'\n') ? 0 : 1;
        else if (isLineTerminator(unit))
            ++ends;
    }
    return ends;
}

bool isBlank(QChar character)
{
    return character.isSpace();
}

// The name inside a capture, without white space or line breaks at either end.
QStringView trimmed(QStringView capture)
{
    qsizetype start = 0;
    qsizetype end = capture.size();
    while (start < end && isBlank(capture[start]))
        ++start;
    while (end > start && isBlank(capture[end - 1]))
        --end;
    return capture.sliced(start, end - start);
}

constexpr qsizetype longestName = 119;

bool isTooLong(QStringView name)
{
    // A name never has more characters than units, so only long ones need counting.
    if (name.size() <= longestName)
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name.data(), name.size());
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count > longestName)
            return true;
    }
    return false;
}

// A version-4 UUID from the shared, securely seeded generator: a list of thousands of symbols
// would otherwise ask the system for randomness once per symbol.
QUuid freshID()
{
    quint64 bits[2];
    QRandomGenerator::global()->fillRange(bits);
    const quint64 high = (bits[0] & ~quint64(0xF000)) | quint64(0x4000);
    const quint64 low = (bits[1] & ~(quint64(0xC0) << 56)) | (quint64(0x80) << 56);
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56), uchar(low >> 48),
                 uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

struct Found {
    qsizetype location;
    qsizetype nameStart;
    qsizetype nameLength;
    const Pattern *pattern;
};

// Whether a pattern's match may start at a line start, by its `Screen`. Line starts are asked
// in increasing order, so every cursor only moves forward: each unit is read at most once per
// cursor however runs and lines overlap, and only runs that start at a line start are read at all.
class Screening {
public:
    Screening(const Screen &screen, QStringView text)
        : m_screen(screen)
        , m_units(text.utf16())
        , m_size(text.size())
    {
        for (const char *unit = screen.leading; *unit; ++unit)
            m_leading[uchar(*unit)] = true;
        for (int unit = 0; unit <= 0x20; ++unit)
            m_leading[unit] = true;
        for (int unit = 0; screen.words && unit < 128; ++unit) {
            const bool word = (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z')
                || unit == '_';
            m_leading[unit] = m_leading[unit] || word;
        }
        for (const char16_t *literal : screen.literals) {
            if (!literal)
                break;
            m_literals.push_back(QStringView(literal));
            m_literalStarts[literal[0] & 127] = true;
            m_literalsInRuns = m_literalsInRuns || isLeading(literal[0]);
        }
    }

    bool mayMatchAt(qsizetype lineStart)
    {
        const qsizetype end = runEnd(lineStart);
        // A literal that cannot start inside a run can only start where the run ends.
        const qsizetype literal = m_literalsInRuns ? literalWithin(lineStart, end) : end < m_size && literalAt(end) ? end : -1;
        if (literal < 0)
            return false;
        if (!m_screen.need)
            return true;
        return next(m_screen.need, literal, m_needAt) < next(m_screen.stop, literal, m_stopAt);
    }

private:
    bool isLeading(char16_t unit) const { return unit >= 128 || m_leading[unit]; }

    // The first unit at or after `from` that is not leading.
    qsizetype runEnd(qsizetype from)
    {
        if (from > m_runEnd) {
            for (m_runEnd = from; m_runEnd < m_size && isLeading(m_units[m_runEnd]);)
                ++m_runEnd;
        }
        return m_runEnd;
    }

    bool literalAt(qsizetype at) const
    {
        const char16_t unit = m_units[at];
        if (unit >= 128 || !m_literalStarts[unit])
            return false;
        return std::any_of(m_literals.cbegin(), m_literals.cend(), [&](QStringView literal) {
            return literal.size() <= m_size - at && std::equal(literal.begin(), literal.end(), m_units + at);
        });
    }

    // The first position in [from, through] where a literal begins, or -1. Positions below
    // `m_checked` have been looked at; `m_found` is the first literal among them at or after
    // the previous `from`, if any.
    qsizetype literalWithin(qsizetype from, qsizetype through)
    {
        if (m_found >= 0 && m_found < from)
            m_found = -1;
        if (m_found >= 0)
            return m_found <= through ? m_found : -1;
        const qsizetype last = std::min(through, m_size - 1);
        for (qsizetype at = std::max(from, m_checked); at <= last; ++at) {
            if (literalAt(at)) {
                m_found = at;
                m_checked = at + 1;
                return at;
            }
        }
        m_checked = std::max(m_checked, last + 1);
        return -1;
    }

    // The first `unit` at or after `from`, or the text's length.
    qsizetype next(char16_t unit, qsizetype from, qsizetype &cursor) const
    {
        if (cursor >= from)
            return cursor;
        cursor = std::find(m_units + from, m_units + m_size, unit) - m_units;
        return cursor;
    }

    const Screen &m_screen;
    const char16_t *m_units;
    qsizetype m_size;
    bool m_leading[128] = {};
    bool m_literalStarts[128] = {};
    std::vector<QStringView> m_literals;
    bool m_literalsInRuns = false;
    qsizetype m_runEnd = -1;
    qsizetype m_checked = 0;
    qsizetype m_found = -1;
    qsizetype m_needAt = -1;
    qsizetype m_stopAt = -1;
};

bool isEngineLineTerminator(char16_t unit)
{
    return (unit >= u'\n' && unit <= u'\r') || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// Where the engine tries a pattern that starts with "^": at the start and after every line
// terminator, but not between "\r" and "\n".
std::vector<qsizetype> engineLineStarts(QStringView text)
{
    std::vector<qsizetype> starts{0};
    const char16_t *units = text.utf16();
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = units[at];
        if ((unit > u'\r' && unit < 0x0085) || !isEngineLineTerminator(unit))
            continue;
        if (unit == u'\r' && at + 1 < text.size() && units[at + 1] == u'\n')
            ++at;
        if (at + 1 < text.size())
            starts.push_back(at + 1);
    }
    return starts;
}

// Appends the usable matches of one pattern over `text`.
void collect(const Pattern &pattern, QStringView text, const std::vector<qsizetype> *lineStarts,
             std::vector<Found> &found)
{
    UErrorCode status = U_ZERO_ERROR;
    Regex regex(uregex_clone(pattern.regex.get(), &status));
    if (U_FAILURE(status) || !regex)
        return;
    if (pattern.group > uregex_groupCount(regex.get(), &status) || U_FAILURE(status))
        return;
    Deadline deadline{ThreadClock::now() + SymbolExtractor::patternTimeBudget};
    uregex_setMatchCallback(regex.get(), continueAfterSteps, &deadline, &status);
    uregex_setFindProgressCallback(regex.get(), continueBeforeAttempt, &deadline, &status);
    uregex_setText(regex.get(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return;

    const auto take = [&]() {
        const int32_t start = uregex_start(regex.get(), pattern.group, &status);
        const int32_t end = uregex_end(regex.get(), pattern.group, &status);
        if (U_FAILURE(status) || start < 0 || end < start)
            return;
        const QStringView capture = text.sliced(start, end - start);
        const QStringView name = trimmed(capture);
        if (!name.isEmpty() && !isTooLong(name))
            found.push_back(Found{start, start + (name.data() - capture.data()), name.size(), &pattern});
    };

    if (!pattern.screen.leading || !lineStarts) {
        // A search stopped by the deadline ends like one that found nothing more.
        while (!deadline.passed && uregex_findNext(regex.get(), &status) && U_SUCCESS(status))
            take();
        return;
    }

    // The same matches as the engine's own search, which tries each line start in turn and
    // goes on from the end of each match, but only where the screen lets a match start.
    Screening screening(pattern.screen, text);
    for (auto at = lineStarts->cbegin(); at != lineStarts->cend() && !deadline.passed;) {
        if (!screening.mayMatchAt(*at)) {
            ++at;
            continue;
        }
        if (deadline.expired(64))
            return;
        if (!uregex_lookingAt64(regex.get(), *at, &status)) {
            if (U_FAILURE(status))
                return;
            ++at;
            continue;
        }
        take();
        const int64_t end = uregex_end64(regex.get(), 0, &status);
        if (U_FAILURE(status))
            return;
        at = std::lower_bound(at + 1, lineStarts->cend(), qsizetype(end));
    }
}

} // namespace

namespace SymbolExtractor {

QList<DocumentSymbol> symbols(QStringView in, const LanguageDefinition &language, Search search)
{
    const QStringView text = in.first(std::min(in.size(), searchLimit));
    if (text.isEmpty())
        return {};
    const std::shared_ptr<const PatternList> list = patterns(language);
    std::vector<qsizetype> lineStarts;
    const bool screened = search == Search::screened
        && std::any_of(list->cbegin(), list->cend(), [](const Pattern &pattern) { return pattern.screen.leading; });
    if (screened)
        lineStarts = engineLineStarts(text);
    std::vector<Found> found;
    for (const Pattern &pattern : *list)
        collect(pattern, text, screened ? &lineStarts : nullptr, found);
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &a, const Found &b) { return a.location < b.location; });

    // Lines are counted in one walk down the text, from each symbol to the next.
    QList<DocumentSymbol> result;
    result.reserve(qsizetype(found.size()));
    qsizetype counted = 0;
    qint64 line = 1;
    for (const Found &symbol : found) {
        line += lineEndsBetween(text, counted, symbol.location);
        counted = symbol.location;
        result.append(DocumentSymbol{freshID(), text.sliced(symbol.nameStart, symbol.nameLength).toString(),
                                     symbol.pattern->kind, line, symbol.location});
    }
    return result;
}

qint64 lineNumber(QStringView text, qint64 at)
{
    if (at <= 0 || text.isEmpty())
        return 1;
    const qsizetype bound = qsizetype(std::min<qint64>(at, text.size()));
    qint64 line = 1 + lineEndsBetween(text, 0, bound);
    // The walk counts the last line too when it ends without a terminator exactly at the bound.
    if (bound == text.size() && !isLineTerminator(text.back().unicode()))
        ++line;
    return line;
}

} // namespace SymbolExtractor
