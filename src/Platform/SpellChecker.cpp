/*
 * Chooses an installed Hunspell dictionary, loads it, and finds misspelled words in running text
 * or suggests replacements for one word. Text is split at word boundaries; words that are not
 * prose, lie in an address or use a foreign script are passed over, and the rest are converted to
 * the dictionary's encoding and looked up, with verdicts cached. The constructor settles the
 * encoding, converter and scripts once. After that a single mutex guards Hunspell, the converter's
 * state and the cache, so the public methods take it before using `Impl`. Without a usable
 * dictionary every word counts as correct.
 */
#include "Platform/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <hunspell.hxx>
#include <unicode/ucnv.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A word judged once is not looked up again; a long session of prose stays well under this.
constexpr qsizetype verdictLimit = 50'000;

// The parts of `text` that are web or e-mail addresses: "scheme://…" and "www.…" to the next
// white space, and a run around an "@" that has a dot after it.
std::vector<std::pair<qsizetype, qsizetype>> addressSpans(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at].isSpace()) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QStringView chunk = text.sliced(at, end - at);
        qsizetype from = -1;
        if (const qsizetype scheme = chunk.indexOf(u"://"); scheme > 0) {
            from = scheme;
            while (from > 0 && chunk[from - 1].unicode() < 0x80
                   && (chunk[from - 1].isLetterOrNumber() || chunk[from - 1] == u'+' || chunk[from - 1] == u'.'
                       || chunk[from - 1] == u'-'))
                --from;
        } else if (const qsizetype web = chunk.indexOf(u"www.", 0, Qt::CaseInsensitive);
                   web >= 0 && (web == 0 || !chunk[web - 1].isLetterOrNumber())) {
            from = web;
        } else if (const qsizetype mail = chunk.indexOf(u'@'); mail > 0 && chunk.indexOf(u'.', mail) > mail + 1) {
            from = 0;
            while (from < mail && !chunk[from].isLetterOrNumber())
                ++from;
        }
        if (from >= 0)
            spans.emplace_back(at + from, end);
        at = end;
    }
    return spans;
}

// Whether `word` is one the checker should judge at all (see `misspelledRanges`): `scripts`
// are those the dictionary writes in (any when empty); a word in another is not its business.
bool isJudged(QStringView word, const QList<QChar::Script> &scripts)
{
    qsizetype letters = 0;
    qsizetype upper = 0;
    qsizetype lower = 0;
    bool afterLower = false;
    // A capital straight after a small letter marks a name or identifier, so "iPhone" is passed
    // over. An apostrophe or hyphen resets that test, so "O'Neil" is still judged.
    for (const QChar c : word) {
        if (c.isDigit() || c.isNumber() || c == u'_')
            return false;
        if (!c.isLetter()) {
            afterLower = false;
            continue;
        }
        if (!scripts.isEmpty() && !scripts.contains(c.script()))
            return false;
        ++letters;
        if (c.isUpper()) {
            if (afterLower)
                return false;
            ++upper;
        }
        afterLower = c.isLower();
        lower += afterLower ? 1 : 0;
    }
    // Leaves out single letters and all-capital words: "NASA" has four capitals and no small
    // letter. Scripts without case count neither kind, so their words pass with two letters.
    return letters >= 2 && (lower > 0 || upper < 2);
}

} // namespace

struct SpellChecker::Impl {
    QString name;
    // Null means that no dictionary is usable; `isAvailable()` tests just this.
    std::unique_ptr<Hunspell> hunspell;
    // Words go to Hunspell in the dictionary's own encoding: UTF-8 directly, any other through
    // a converter that stops at what the encoding cannot hold.
    bool isUtf8 = true;
    UConverter *converter = nullptr;
    // The scripts of the letters the dictionary suggests with (its "TRY" line).
    QList<QChar::Script> scripts;
    // `std::mutex` is not recursive, so code that holds it must call `Impl::isCorrect`, not the
    // public method of that name, which would lock again.
    mutable std::mutex lock;
    mutable QHash<QString, bool> verdicts;

    ~Impl()
    {
        if (converter)
            ucnv_close(converter);
    }

    std::optional<std::string> encode(QStringView word) const
    {
        if (isUtf8) {
            const QByteArray bytes = word.toUtf8();
            return std::string(bytes.constData(), size_t(bytes.size()));
        }
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter);
        // Leaves four bytes for each UTF-16 unit and four spare, so 5 units get 24. Running out of
        // room would count as a failure too, and give no value rather than a cut word.
        std::string bytes(size_t(word.size()) * 4 + 4, '\0');
        const int32_t length = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                                               reinterpret_cast<const UChar *>(word.utf16()), int32_t(word.size()), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        bytes.resize(size_t(length));
        return bytes;
    }

    QString decode(const std::string &bytes) const
    {
        if (isUtf8)
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        // Two units for each byte and two spare; `truncate` then drops the tail that was never
        // written. A failed conversion gives an empty string, which `suggestions` skips.
        QString text(qsizetype(bytes.size()) * 2 + 2, Qt::Uninitialized);
        const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                             bytes.data(), int32_t(bytes.size()), &status);
        if (U_FAILURE(status))
            return {};
        text.truncate(length);
        return text;
    }

    // With the lock held.
    bool isCorrect(QStringView word) const
    {
        // The key is a copy, since the view's text need not outlive this call while the cache
        // does.
        const QString key = word.toString();
        const auto known = verdicts.constFind(key);
        if (known != verdicts.cend())
            return *known;
        const std::optional<std::string> bytes = encode(word);
        // A word the dictionary's encoding cannot even write is not the dictionary's to judge.
        const bool correct = !bytes || hunspell->spell(*bytes);
        // A full cache is emptied as a whole. That costs only repeated lookups, as a verdict can
        // be worked out again from the dictionary.
        if (verdicts.size() >= verdictLimit)
            verdicts.clear();
        verdicts.insert(key, correct);
        return correct;
    }
};

QString SpellChecker::defaultDirectory()
{
    const QString overridden = qEnvironmentVariable("HALVENOR_HUNSPELL_DIR");
    return overridden.isEmpty() ? QStringLiteral("/usr/share/hunspell") : overridden;
}

QString SpellChecker::dictionaryFor(const QString &localeName, const QString &directory)
{
    const QDir folder(directory);
    auto installed = [&](const QString &name) {
        return QFileInfo(folder.filePath(name + QStringLiteral(".aff"))).isReadable()
               && QFileInfo(folder.filePath(name + QStringLiteral(".dic"))).isReadable();
    };
    // "de_CH.UTF-8@euro" names the dictionary "de_CH".
    const QString locale = localeName.section(u'.', 0, 0).section(u'@', 0, 0);
    const QString language = locale.section(u'_', 0, 0);
    // The order is the preference. "de_CH" tries "de_CH", "de", "de_DE", then the installed "de_"
    // dictionaries by name, and "en_US" last.
    QStringList candidates{locale, language, language + u'_' + language.toUpper()};
    QStringList others = folder.entryList({language + QStringLiteral("_*.aff")}, QDir::Files, QDir::Name);
    for (QString &other : others)
        other.chop(4);
    // These were listed by their ".aff" file alone, so the loop below still checks that the ".dic"
    // is there.
    candidates += others;
    candidates.append(QStringLiteral("en_US"));
    for (const QString &candidate : std::as_const(candidates)) {
        if (!candidate.isEmpty() && installed(candidate))
            return candidate;
    }
    return {};
}

SpellChecker::SpellChecker(const QString &name, const QString &directory)
    : d(std::make_unique<Impl>())
{
    const QDir folder(directory);
    const QString aff = folder.filePath(name + QStringLiteral(".aff"));
    const QString dic = folder.filePath(name + QStringLiteral(".dic"));
    // Each early return leaves `hunspell` null, so the object stays valid but unavailable. An
    // empty name, as `dictionaryFor` gives when nothing fits, ends here.
    if (name.isEmpty() || !QFileInfo(aff).isReadable() || !QFileInfo(dic).isReadable())
        return;
    auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).trimmed();
    d->isUtf8 = encoding.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0;
    if (!d->isUtf8) {
        // Hunspell writes "ISO8859-1" and "microsoft-cp1251" where ICU knows "ISO-8859-1"
        // and "windows-1251".
        QString icuName = encoding;
        if (icuName.startsWith(QStringLiteral("ISO8859-"), Qt::CaseInsensitive))
            icuName.insert(3, u'-');
        else if (icuName.startsWith(QStringLiteral("microsoft-cp"), Qt::CaseInsensitive))
            icuName = QStringLiteral("windows-") + icuName.mid(12);
        // `status` carries through the three steps, so a failure skips the later ones. By default
        // ICU puts a substitute for what it cannot convert; stopping instead lets `encode` and
        // `decode` notice it.
        UErrorCode status = U_ZERO_ERROR;
        d->converter = ucnv_open(icuName.toLatin1().constData(), &status);
        if (U_SUCCESS(status))
            ucnv_setFromUCallBack(d->converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_SUCCESS(status))
            ucnv_setToUCallBack(d->converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status))
            return;
    }
    // Set only once the encoding is known to work. A converter left from a failed attempt is
    // closed by `Impl`'s destructor.
    d->name = name;
    d->hunspell = std::move(hunspell);
    QFile affixes(aff);
    if (affixes.open(QIODevice::ReadOnly)) {
        while (!affixes.atEnd()) {
            const QByteArray line = affixes.readLine().trimmed();
            if (!line.startsWith("TRY "))
                continue;
            // The file is in the dictionary's own encoding, so this needs the converter set up
            // above. Latin letters here make `isJudged` pass over a Cyrillic word; with no letters
            // found, `scripts` stays empty and restricts nothing.
            const QString letters = d->decode(line.mid(4).trimmed().toStdString());
            for (const QChar c : letters) {
                if (c.isLetter() && !d->scripts.contains(c.script()))
                    d->scripts.append(c.script());
            }
            break;
        }
    }
}

SpellChecker::~SpellChecker() = default;

SpellChecker &SpellChecker::shared()
{
    // Built on first use, so a later change of locale or directory does not reach it.
    static SpellChecker checker(dictionaryFor(QLocale::system().name(), defaultDirectory()));
    return checker;
}

bool SpellChecker::isAvailable() const
{
    return d->hunspell != nullptr;
}

QString SpellChecker::dictionary() const
{
    return d->name;
}

bool SpellChecker::isCorrect(QStringView word) const
{
    // Unlike `misspelledRanges`, this does not ask `isJudged` first, so "NASA" does go to the
    // dictionary.
    if (!isAvailable() || word.isEmpty())
        return true;
    const std::lock_guard<std::mutex> held(d->lock);
    return d->isCorrect(word);
}

QList<TextRange> SpellChecker::misspelledRanges(QStringView text, qsizetype base) const
{
    QList<TextRange> misspelled;
    if (!isAvailable() || text.isEmpty())
        return misspelled;
    const std::vector<std::pair<qsizetype, qsizetype>> addresses = addressSpans(text);
    auto inAddress = [&](qsizetype from, qsizetype to) {
        // Any overlap counts, so each word of an address is skipped even though the boundary
        // finder splits the address into several.
        return std::any_of(addresses.begin(), addresses.end(),
                           [&](const auto &span) { return from < span.second && to > span.first; });
    };
    const std::lock_guard<std::mutex> held(d->lock);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text.data(), text.size());
    qsizetype start = -1;
    for (qsizetype at = words.position(); at >= 0; at = words.toNextBoundary()) {
        const QTextBoundaryFinder::BoundaryReasons reasons = words.boundaryReasons();
        // One boundary can end a word and start the next, so the end is handled first; otherwise
        // `start` would be overwritten before the finished word was read.
        if (reasons.testFlag(QTextBoundaryFinder::EndOfItem) && start >= 0) {
            const QStringView word = text.sliced(start, at - start);
            // The dictionary comes last, so skipped words cost no lookup and take no room in the
            // cache. With `base` 100, a misspelled "Helo" at the start of `text` gives 100 and
            // length 4.
            if (isJudged(word, d->scripts) && !inAddress(start, at) && !d->isCorrect(word))
                misspelled.append(TextRange{base + start, at - start});
            start = -1;
        }
        if (reasons.testFlag(QTextBoundaryFinder::StartOfItem))
            start = at;
    }
    return misspelled;
}

QStringList SpellChecker::suggestions(QStringView word, int limit) const
{
    QStringList found;
    if (!isAvailable() || word.isEmpty() || limit <= 0)
        return found;
    const std::lock_guard<std::mutex> held(d->lock);
    const std::optional<std::string> bytes = d->encode(word);
    if (!bytes)
        return found;
    // Hunspell's order is kept. `limit` counts what remains after empty and repeated entries are
    // dropped, and cuts only the result, since `suggest` has already built its full list.
    for (const std::string &suggestion : d->hunspell->suggest(*bytes)) {
        const QString decoded = d->decode(suggestion);
        if (!decoded.isEmpty() && !found.contains(decoded))
            found.append(decoded);
        if (found.size() >= limit)
            break;
    }
    return found;
}
