/*
 * Colours text line by line, scanning each line from the tokenizer state in which the line above
 * it ended. A pass enters at highlight(), which ties the memo to the storage, then paint() walks
 * the lines: a line the memo already answers for is skipped, and the others yield tokens that
 * gather in a Stretch until flush() compares them with the storage and writes what differs. Two
 * records outlive a pass: m_lineStates, the known states at line starts, and m_memo, what was last
 * done with a line. Character edits reach the memo through the storage's signals, but the states
 * are cut only by invalidate(), which must therefore run before the next pass.
 */
#include "Highlight/SyntaxHighlighter.h"

#include "Core/Documents/LineIndex.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Text/TextStorage.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// A scan byte packs the state a line was scanned from together with the state it left, so one
// comparison of the entry tells whether the stored exit can be reused.
constexpr auto packed = LineStates::packedScan;
constexpr auto entryOf = LineStates::scanEntry;
constexpr auto exitOf = LineStates::scanExit;

// A pass flushes its colours once this many tokens are waiting, so a long stretch of lines
// does not hold all of its tokens at once.
constexpr size_t tokensPerFlush = 8192;

// Two numbers overflow only when they have the same sign, so the sign of b alone tells which end
// was passed. A visible range at 10 with the largest possible length gives the largest qint64
// here, which the caller then clamps to the text.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(const LanguageDefinition &language, const Theme &theme)
    : m_language(language)
    , m_tokenizer(LanguageRegistry::shared().lexicon(language))
    , m_theme(theme)
{
}

SyntaxHighlighter::~SyntaxHighlighter()
{
    // The slots capture this object, so they are cut off before its members go.
    QObject::disconnect(m_connection);
    QObject::disconnect(m_changeConnection);
    QObject::disconnect(m_endConnection);
    m_catchUp.stop();
}

const QSet<QString> &SyntaxHighlighter::ownedKeys()
{
    static const QSet<QString> keys{TextAttributeKey::foregroundColor, TextAttributeKey::font,
                                    TextAttributeKey::paragraphStyle, TextAttributeKey::textStyle,
                                    TextAttributeKey::originalFont};
    return keys;
}

void SyntaxHighlighter::update(const LanguageDefinition &language)
{
    if (language.id == m_language.id)
        return;
    // States and scan bytes come from the old language's lexicon and mean nothing under the new
    // one. The worker is stopped and its findings are discarded before the tokenizer is replaced,
    // or they would be appended to the new states by the next pass.
    dropCatchUp();
    m_language = language;
    m_tokenizer = Tokenizer(LanguageRegistry::shared().lexicon(language));
    m_lineStates.assign(1, LineState::normal);
    forgetMemo();
    m_longLines.clear();
}

qint64 SyntaxHighlighter::Lines::count() const
{
    return index ? index->lineCount() : storage.lineCount();
}

qint64 SyntaxHighlighter::Lines::start(qint64 line) const
{
    // Lines are counted from 1 here and from 0 in both tables, hence the shift in start() and the
    // opposite one in lineNumber().
    return index ? index->start(line - 1) : storage.lineStart(line - 1);
}

qint64 SyntaxHighlighter::Lines::lineNumber(qint64 offset) const
{
    if (index)
        return index->lineNumber(offset);
    return storage.lineAt(std::clamp<qint64>(offset, 0, storage.length())) + 1;
}

void SyntaxHighlighter::invalidate(qint64 fromCharacter, const TextStorage &in, const LineIndex &lineIndex)
{
    // Stopped already as the characters began to change; what it found is kept, and cut here.
    settleCatchUp();
    if (in.length() == 0) {
        m_lineStates.assign(1, LineState::normal);
        return;
    }
    const Lines lines{lineIndex.isStale() ? nullptr : &lineIndex, in};
    const qint64 offset = std::clamp<qint64>(fromCharacter, 0, in.length());
    const qint64 line = std::max<qint64>(1, lines.lineNumber(offset));
    if (line < qint64(m_lineStates.size()))
        m_lineStates.resize(size_t(line));
}

void SyntaxHighlighter::setStyle(const Theme &colours, const TextAttributes &base)
{
    setTheme(colours);
    baseAttributes = base;
}

void SyntaxHighlighter::setTheme(const Theme &colours)
{
    m_theme = colours;
    // Only noted here; prepareMemo() makes the comparison at the next pass, so setting an equal
    // theme again repaints nothing.
    m_themeSet = true;
}

void SyntaxHighlighter::resetStates()
{
    dropCatchUp();
    m_lineStates.assign(1, LineState::normal);
    forgetMemo();
    m_longLines.clear();
}

bool SyntaxHighlighter::wantsAnotherPass() const
{
    return m_guessed || m_longLines.wantsAnotherPass();
}

void SyntaxHighlighter::highlight(TextStorage &storage, TextRange visibleRange, const LineIndex &lineIndex)
{
    const qint64 length = storage.length();
    if (length == 0)
        return;
    // Comes before anything reads the memo, since a change of storage empties it. prepareMemo()
    // follows once the line count is known, because the scans and paintings below index the memo
    // by that count.
    follow(storage);
    m_window = visibleRange;
    m_guessed = false;
    m_longLines.beginPass();
    const Lines lines{lineIndex.isStale() ? nullptr : &lineIndex, storage};
    const qint64 lineCount = lines.count();
    prepareMemo(lineCount);
    if (length <= fullPassLimit) {
        // Recomputed from line 1 every time; the memo spares the lines that did not change.
        dropCatchUp();
        m_lineStates.assign(1, LineState::normal);
        paint(storage, lines, 1, lineCount);
        return;
    }
    const qint64 start = std::clamp<qint64>(visibleRange.location, 0, length);
    const qint64 end = std::clamp<qint64>(saturatingAdd(visibleRange.location, visibleRange.length), 0, length);
    const qint64 first = lines.lineNumber(start);
    const qint64 last = lines.lineNumber(end);
    paint(storage, lines, std::max<qint64>(first, 1), std::min(saturatingAdd(last, lookaheadLines), lineCount));
}

void SyntaxHighlighter::paint(TextStorage &storage, const Lines &lines, qint64 from, qint64 through)
{
    const qint64 count = lines.count();
    if (from < 1 || count < from)
        return;
    // Lines whose true entry is not known yet are painted from a guess, and no state they
    // leave is kept: the worker's will replace them.
    const bool known = catchUpStates(from, lines);
    m_guessed = m_guessed || !known;
    const qint64 last = std::min(count, std::max(from, through));
    const qint64 length = storage.length();
    const qint64 start = lines.start(from);
    // The end is the start of the line after the last, so terminators are included. An empty last
    // line after a final newline gives start equal to end, and there is nothing to colour.
    const qint64 end = last < count ? lines.start(last + 1) : length;
    if (start >= end)
        return;

    // Groups all the colour changes of the pass, so that the storage reports them together at
    // endEditing().
    storage.beginEditing();
    Stretch stretch;
    // Borrows the token buffer with its capacity; the swap after the loop hands it back.
    std::swap(stretch.tokens, m_tokens);
    // A true answer from catchUpStates() guarantees at least `from` states, so this index exists.
    LineState next = known ? m_lineStates[size_t(from - 1)] : guessedEntry(from);
    for (qint64 line = from;; ++line) {
        const LineState entry = next;
        LineMemo &memo = memoAt(line - 1);
        // Stays as it is for an empty line and for a long one: both hand on the state they were
        // given.
        LineState exit = entry;
        // Both bytes must agree. A scan for states alone may since have replaced `scan` with one
        // from another entry, and its exit would then be wrong for this line even though the
        // colours were painted from `entry`.
        if (memo.painted == LineStates::rawValue(entry) && entryOf(memo.scan) == entry) {
            // Painted from this state since its text last changed: its colours stand.
            exit = exitOf(memo.scan);
            // A skipped line ends the contiguous stretch; without this flush the next painted line
            // would stretch the range over it and reset its colours with no tokens to restore
            // them.
            flush(storage, stretch);
        } else if (const TextRange content = contentRange(line, lines); LongLineHighlighting::isLong(content.length)) {
            // Never painted whole: the memo leaves it for every pass to look at what shows.
            flush(storage, stretch);
            paintLongLine(storage, line, content, entry);
            memo.scan = packed(entry, exit);
            memo.painted = unknown;
        } else {
            const qint64 lineStart = lines.start(line);
            const qint64 lineEnd = line < count ? lines.start(line + 1) : length;
            if (stretch.start < 0)
                stretch.start = lineStart;
            stretch.end = lineEnd;
            if (content.length > 0) {
                exit = m_tokenizer.tokenize(characters(content, storage), content.location, entry, true,
                                            [&stretch, length](TextRange range, TokenKind kind) {
                                                // Plain tokens need no entry, as the reset already
                                                // gives the stretch the foreground colour. A token
                                                // reaching past the text is left out, since the
                                                // storage has no such range.
                                                if (kind != TokenKind::plain && range.end() <= length)
                                                    stretch.tokens.push_back(Tokenizer::Token{range, kind});
                                            });
            }
            memo.scan = packed(entry, exit);
            memo.painted = LineStates::rawValue(entry);
            if (stretch.tokens.size() >= tokensPerFlush)
                flush(storage, stretch);
        }
        if (known)
            storeExitState(line, exit);
        next = exit;
        if (line >= count)
            break;
        if (line < last)
            continue;
        // Past the requested lines only while a construct stays open, and not for ever; and
        // not from a guess, which the next pass may take back.
        if (!known || exit == LineState::normal || line - from + 1 > continuationCap)
            break;
    }
    flush(storage, stretch);
    std::swap(stretch.tokens, m_tokens);

    // The report of this batch tells of nothing but the colours just set.
    m_ownReports = storage.editingLevel() == 1 && !storage.isProcessingEditing() ? 1 : 0;
    // Ending the outermost edit runs storageEdited() within this call, which uses up the count.
    // Inside someone else's edit the count is 0, because the later report may cover their changes
    // too and must be heeded.
    storage.endEditing();
    // A count that no report used up must not swallow the report of a later, real edit.
    m_ownReports = 0;
}

void SyntaxHighlighter::flush(TextStorage &storage, Stretch &stretch)
{
    if (stretch.start < 0)
        return;
    paintTokens(storage, TextRange::fromBounds(stretch.start, stretch.end), stretch.tokens);
    stretch.tokens.clear();
    stretch.start = -1;
    stretch.end = -1;
}

void SyntaxHighlighter::paintTokens(TextStorage &storage, TextRange range, const std::vector<Tokenizer::Token> &tokens)
{
    const bool toBase = baseAttributes && holdsOnlyOwnedAttributes(storage, range);
    // Typing repaints its line at every key, mostly in the colours it has: an unchanged line
    // is not written, so the layout keeps it and no one hears of a change.
    if (holdsPainting(storage, range, tokens, toBase))
        return;
    // The reset comes first and covers the whole range, which also clears colours left between the
    // tokens; done after them it would wipe out the new colours.
    resetForeground(storage, range, toBase);
    for (const Tokenizer::Token &token : tokens)
        (void)storage.addAttribute(TextAttributeKey::foregroundColor, m_colours[size_t(token.kind)], token.range);
}

// Walks attribute runs and tokens side by side, cutting the range into pieces that have one run
// and one expected colour. A run 0 to 10 with a token 4 to 6 is checked as 0 to 4 against the
// foreground, 4 to 6 against the token's colour and 6 to 10 against the foreground again.
bool SyntaxHighlighter::holdsPainting(const TextStorage &storage, TextRange range,
                                      const std::vector<Tokenizer::Token> &tokens, bool toBase) const
{
    // Tokens in order and apart, as the tokenizer gives them; others are simply painted.
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].range.location < tokens[i - 1].range.end())
            return false;
    }
    const auto holds = [&](const TextAttributes &attributes, const QVariant &colour) {
        if (attributes.value(TextAttributeKey::foregroundColor) != colour)
            return false;
        if (!toBase)
            return true;
        // m_resetAttributes includes a foreground entry, so the sizes are comparable. Equal size
        // catches an attribute that is missing, and the loop catches one that differs; the
        // foreground is left out there because it was compared with the piece's own colour above.
        if (attributes.size() != m_resetAttributes.size())
            return false;
        for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
            if (it.key() != TextAttributeKey::foregroundColor && m_resetAttributes.value(it.key()) != it.value())
                return false;
        }
        return true;
    };
    size_t next = 0;
    bool same = true;
    storage.enumerateAttributeRuns(range, [&](TextRange run, const TextAttributes &attributes) {
        for (qsizetype at = run.location; at < run.end();) {
            // `next` carries over from run to run, so each token is passed once. Whatever token
            // remains ends after `at`, so `until` lies beyond `at` and the loop moves forward.
            while (next < tokens.size() && tokens[next].range.end() <= at)
                ++next;
            const QVariant *colour = &m_foreground;
            qsizetype until = run.end();
            if (next < tokens.size()) {
                const TextRange token = tokens[next].range;
                if (token.location <= at) {
                    colour = &m_colours[size_t(tokens[next].kind)];
                    until = std::min(until, token.end());
                } else {
                    until = std::min(until, token.location);
                }
            }
            if (!holds(attributes, *colour)) {
                // The return value only stops the enumeration; the answer leaves through `same`.
                same = false;
                return false;
            }
            at = until;
        }
        return true;
    });
    return same;
}

void SyntaxHighlighter::paintLongLine(TextStorage &storage, qint64 line, TextRange content, LineState entry)
{
    // The helper decides which parts of the line to colour around m_window, and reads and paints
    // them through these two callbacks, so its stretches get the same comparison and reset as
    // ordinary lines. It counts lines from 0.
    m_longLines.paint(
        line - 1, content, entry, m_window, m_tokenizer, [&](TextRange range) { return characters(range, storage); },
        [&](TextRange range, const std::vector<Tokenizer::Token> &tokens) { paintTokens(storage, range, tokens); });
}

void SyntaxHighlighter::storeExitState(qint64 line, LineState exit)
{
    const size_t next = size_t(line);
    if (next == m_lineStates.size()) {
        m_lineStates.push_back(exit);
        return;
    }
    if (m_lineStates[next] != exit) {
        // The states after a changed one were scanned from the old one.
        m_lineStates.resize(next + 1);
        m_lineStates[next] = exit;
    }
}

bool SyntaxHighlighter::catchUpStates(qint64 upTo, const Lines &lines)
{
    adoptCaughtUp();
    // A running worker with a nearer target is stopped, its findings are kept, and the search goes
    // on from there. One whose target is far enough is left alone, and the answer is whether the
    // states adopted so far already reach `upTo`.
    if (m_catchUp.isActive()) {
        // The worker is on its way there: this pass does not do its work again.
        if (m_catchUp.targetLine() >= upTo)
            return qint64(m_lineStates.size()) >= upTo;
        settleCatchUp();
    }
    qint64 cost = 0;
    // The last known state belongs to line size(), so scanning that line yields the next one. A
    // line of 84 units costs 84 + 16 = 100, which lets 1311 such lines through before the budget
    // is spent; a line the memo answers costs 1.
    while (qint64(m_lineStates.size()) < upTo && cost < catchUpBudget) {
        const qint64 line = qint64(m_lineStates.size());
        m_lineStates.push_back(exitState(line, m_lineStates.back(), lines, cost));
    }
    if (qint64(m_lineStates.size()) >= upTo)
        return true;
    startCatchUp(upTo, lines);
    return false;
}

void SyntaxHighlighter::startCatchUp(qint64 upTo, const Lines &lines)
{
    LineStateCatchUp::Start from;
    from.line = qint64(m_lineStates.size());
    from.offset = lines.start(from.line);
    from.entry = m_lineStates.back();
    from.targetLine = upTo;
    from.targetOffset = lines.start(upTo);
    const qint64 scanned = std::min(upTo - 1, qint64(m_memo.size()));
    from.scans.resize(size_t(std::max<qint64>(0, scanned - (from.line - 1))));
    std::transform(m_memo.begin() + std::min(from.line - 1, scanned), m_memo.begin() + scanned, from.scans.begin(),
                   [](const LineMemo &memo) { return memo.scan; });
    m_catchUp.start(m_tokenizer, lines.storage, std::move(from));
}

void SyntaxHighlighter::adoptCaughtUp()
{
    const LineStateCatchUp::Found found = m_catchUp.take();
    const qint64 known = qint64(m_lineStates.size());
    // States a pass found meanwhile on its own come out the same: only those after them count.
    const qint64 skipped = known - found.line + 1;
    if (skipped < 0 || skipped >= qint64(found.states.size()))
        return;
    m_lineStates.insert(m_lineStates.end(), found.states.begin() + skipped, found.states.end());
    // The memo learns what each line before a new state was scanned from and left.
    const qint64 last = std::min(qint64(m_lineStates.size()) - 2, m_memoLines - 1);
    if (last < known - 1)
        return;
    if (qint64(m_memo.size()) <= last)
        m_memo.resize(size_t(last + 1));
    // Only `scan` is set. A line painted meanwhile from a guess keeps its `painted` byte: if the
    // guess was right the next pass skips the line, and if not the bytes disagree and it is
    // repainted. The last state has no successor yet, hence size() - 2 as the bound.
    for (qint64 line = known - 1; line <= last; ++line)
        m_memo[size_t(line)].scan = packed(m_lineStates[size_t(line)], m_lineStates[size_t(line + 1)]);
}

void SyntaxHighlighter::settleCatchUp()
{
    m_catchUp.stop();
    adoptCaughtUp();
}

void SyntaxHighlighter::dropCatchUp()
{
    // Taking the result after stopping empties it, so the next adoptCaughtUp() finds none of the
    // old states.
    m_catchUp.stop();
    (void)m_catchUp.take();
}

LineState SyntaxHighlighter::guessedEntry(qint64 line) const
{
    const qint64 index = line - 1;
    if (index < qint64(m_memo.size()) && m_memo[size_t(index)].scan != unknown)
        return entryOf(m_memo[size_t(index)].scan);
    return m_lineStates.back();
}

LineState SyntaxHighlighter::exitState(qint64 line, LineState entry, const Lines &lines, qint64 &cost)
{
    // Lines beyond the count the memo describes get no entry, and are scanned without being
    // remembered.
    LineMemo *memo = line - 1 < m_memoLines ? &memoAt(line - 1) : nullptr;
    if (memo && entryOf(memo->scan) == entry) {
        ++cost;
        return exitOf(memo->scan);
    }
    const TextRange content = contentRange(line, lines);
    cost += lineCatchUpCost + (LongLineHighlighting::isLong(content.length) ? 0 : content.length);
    // The characters are passed as a callable, so the copy into the buffer is made only if the
    // scan asks for it.
    const LineState exit = LineStateCatchUp::exitOf(m_tokenizer, content, entry,
                                                    [&] { return characters(content, lines.storage); });
    if (memo)
        memo->scan = packed(entry, exit);
    return exit;
}

void SyntaxHighlighter::resetForeground(TextStorage &storage, TextRange range, bool toBase)
{
    if (toBase) {
        // Everything the editor put there goes back to the base at once; a substituted font
        // left by the layout leaves with it.
        (void)storage.setAttributes(range, m_resetAttributes);
        return;
    }
    // Someone else's attributes (a link, say) are there: only the colour changes.
    (void)storage.addAttribute(TextAttributeKey::foregroundColor, m_foreground, range);
}

bool SyntaxHighlighter::holdsOnlyOwnedAttributes(const TextStorage &storage, TextRange range)
{
    // Runs share a handful of dictionaries; each distinct one is looked at once per call.
    struct Answer {
        TextAttributes attributes;
        bool owned = false;
    };
    std::array<Answer, 8> answers;
    size_t answered = 0;
    size_t nextSlot = 0;
    const QSet<QString> &owned = ownedKeys();
    bool onlyOwned = true;
    storage.enumerateAttributeRuns(range, [&](TextRange, const TextAttributes &attributes) {
        for (size_t i = 0; i < answered; ++i) {
            // The answer holds its own copy of the dictionary for later runs to be compared with.
            // This test is by sharing, not by content, so an equal but separate dictionary is
            // simply examined again.
            if (answers[i].attributes.isSharedWith(attributes)) {
                onlyOwned = answers[i].owned;
                return onlyOwned;
            }
        }
        bool allOwned = true;
        for (auto it = attributes.keyBegin(); it != attributes.keyEnd(); ++it) {
            if (!owned.contains(*it)) {
                allOwned = false;
                break;
            }
        }
        answers[nextSlot] = Answer{attributes, allOwned};
        // The slots are used in a ring: a ninth distinct dictionary replaces the first, which
        // costs at most another look at it.
        nextSlot = (nextSlot + 1) % answers.size();
        answered = std::min(answered + 1, answers.size());
        onlyOwned = allOwned;
        return onlyOwned;
    });
    return onlyOwned;
}

TextRange SyntaxHighlighter::contentRange(qint64 line, const Lines &lines)
{
    const TextStorage &storage = lines.storage;
    const qint64 count = lines.count();
    const qint64 n = std::clamp<qint64>(line, 1, count);
    const qint64 start = lines.start(n);
    qint64 end = n < count ? lines.start(n + 1) : storage.length();
    // The newline goes first, then a carriage return before it. "ab" with both, starting at 10,
    // runs to 14, then 13, then 12, leaving a length of 2. A line ended by a carriage return alone
    // loses that one.
    if (start < end && storage.characterAt(end - 1) == QChar(u'\n'))
        --end;
    if (start < end && storage.characterAt(end - 1) == QChar(u'\r'))
        --end;
    return TextRange{start, std::max<qint64>(0, end - start)};
}

QStringView SyntaxHighlighter::characters(TextRange range, const TextStorage &storage)
{
    if (range.length <= 0)
        return {};
    // The buffer only grows, and every call writes from its beginning, so a returned view is good
    // only until the next call. The old contents are not needed, which is why it is assigned and
    // not resized.
    if (qint64(m_buffer.size()) < range.length)
        m_buffer.assign(size_t(std::max<qint64>(256, range.length)), u'\0');
    char16_t *into = m_buffer.data();
    storage.enumerateChunks(range, [&into](QStringView chunk, qsizetype) {
        std::copy(chunk.utf16(), chunk.utf16() + chunk.size(), into);
        into += chunk.size();
        return true;
    });
    return QStringView(m_buffer.data(), range.length);
}

void SyntaxHighlighter::follow(TextStorage &storage)
{
    // m_storage is a QPointer and becomes null when its storage is destroyed, so a new storage at
    // the same address is still taken for a new one.
    if (m_storage == &storage)
        return;
    dropCatchUp();
    QObject::disconnect(m_connection);
    QObject::disconnect(m_changeConnection);
    QObject::disconnect(m_endConnection);
    m_storage = &storage;
    // Direct connections run inside the storage's own signal. That keeps the memo in step before
    // the next pass can read it, and has the worker stopped before the characters it reads are
    // changed or destroyed.
    m_connection = QObject::connect(
        &storage, &TextStorage::didProcessEditing, &m_receiver,
        [this](const TextEditInfo &info) { storageEdited(info); }, Qt::DirectConnection);
    // The worker reads the characters where they lie.
    m_changeConnection = QObject::connect(&storage, &TextStorage::willChangeCharacters, &m_receiver,
                                          [this] { settleCatchUp(); }, Qt::DirectConnection);
    m_endConnection = QObject::connect(&storage, &TextStorage::willBeDestroyed, &m_receiver,
                                       [this] { dropCatchUp(); }, Qt::DirectConnection);
    forgetMemo();
    m_longLines.clear();
}

void SyntaxHighlighter::storageEdited(const TextEditInfo &info)
{
    if (m_ownReports > 0) {
        --m_ownReports;
        return;
    }
    if (!m_storage)
        return;
    const TextStorage &storage = *m_storage;
    const TextRange range = info.editedRange;
    const qint64 first = storage.lineAt(range.location);
    const qint64 last = storage.lineAt(range.end());
    if (first < 0 || last < first) {
        forgetMemo();
        m_longLines.clear();
        return;
    }
    if (!(info.mask & TextEditKind::characters)) {
        // Someone else's attributes: the colours of these lines are no longer known to be ours.
        for (qint64 line = first; line <= last; ++line) {
            // Only the painting is forgotten. The text is the same, so the scan byte still holds
            // and the state need not be found again.
            if (line < qint64(m_memo.size()))
                m_memo[size_t(line)].painted = unknown;
            m_longLines.forgetPainting(line);
        }
        return;
    }
    // Outside the edited range the text is as it was, so the lines after it are the old lines
    // after it, moved by the number of lines the edit added.
    const qint64 added = m_memoLines == 0 ? 0 : storage.lineCount() - m_memoLines;
    // Typing two newlines into the fourth of ten lines gives first 3, last 5 and added 2, so
    // oldLast is 3: one old line became three. Joining three lines there gives last 3, added -2
    // and oldLast 5.
    const qint64 oldLast = last - added;
    // Told even when the memo is empty, as the long lines keep records of their own. The length
    // before the edit is the new length less the change: 3 units replaced by 5 report 5 and a
    // change of 2, giving 3.
    m_longLines.edited(first, oldLast, added, storage.lineStart(first), range.location,
                       range.length - info.changeInLength, range.length);
    if (m_memoLines == 0)
        return;
    // The counts do not fit the memo, so it cannot be shifted reliably; forgetting everything
    // costs only a new scan.
    if (oldLast < first || oldLast >= m_memoLines) {
        forgetMemo();
        m_longLines.clear();
        return;
    }
    m_memoLines += added;
    const qint64 stored = qint64(m_memo.size());
    // The edit lies below every stored entry, so only the line count had to change.
    if (first >= stored)
        return;
    if (oldLast >= stored) {
        // The edited lines and all after them are unknown alike.
        m_memo.resize(size_t(first));
        return;
    }
    const auto at = m_memo.begin() + first;
    if (added > 0)
        m_memo.insert(at + (oldLast - first + 1), size_t(added), LineMemo{});
    else if (added < 0)
        m_memo.erase(at + (last - first + 1), at + (oldLast - first + 1));
    // Entries were inserted or erased behind the first edited line so that those of the later
    // lines moved with their text. The edited lines themselves now start unknown, both in scan and
    // in painting.
    std::fill(m_memo.begin() + first, m_memo.begin() + last + 1, LineMemo{});
}

void SyntaxHighlighter::prepareMemo(qint64 lineCount)
{
    // A different count means the entries describe other lines than the storage has now.
    if (m_memoLines != lineCount) {
        m_memo.clear();
        m_memoLines = lineCount;
    }
    // The flag is cleared as it is read, so themes are compared only on the first pass after one
    // was set. Before anything has been painted there is no theme to compare, and the flag stays
    // for the next pass.
    const bool sameTheme = m_paintedTheme && (!std::exchange(m_themeSet, false) || *m_paintedTheme == m_theme);
    const bool sameBase = m_paintedBase.has_value() == baseAttributes.has_value()
        && (!baseAttributes || m_paintedBase->isSharedWith(*baseAttributes) || *m_paintedBase == *baseAttributes);
    if (sameTheme && sameBase)
        return;
    // Scans survive a change of colours, since states depend on the text alone; every line is
    // repainted without having to find the states above it again.
    forgetPainting();
    m_paintedTheme = m_theme;
    m_paintedBase = baseAttributes;
    for (TokenKind kind : TokenKinds::allCases)
        m_colours[size_t(kind)] = QVariant(m_theme.color(kind));
    m_foreground = QVariant(m_theme.foreground);
    // The base plus the plain colour, used both as what a reset writes and as what holdsPainting()
    // expects to find, so the two must come from this one value.
    m_resetAttributes = baseAttributes.value_or(TextAttributes{});
    m_resetAttributes.insert(TextAttributeKey::foregroundColor, m_foreground);
}

void SyntaxHighlighter::forgetPainting()
{
    for (LineMemo &memo : m_memo)
        memo.painted = unknown;
    m_longLines.forgetPainting();
}

void SyntaxHighlighter::forgetMemo()
{
    m_memo.clear();
    m_memoLines = 0;
}

SyntaxHighlighter::LineMemo &SyntaxHighlighter::memoAt(qint64 index)
{
    // New entries start unknown. Growing may move the whole memo, so a reference obtained here
    // must not be kept across another call that can grow it.
    if (index >= qint64(m_memo.size()))
        m_memo.resize(size_t(index + 1));
    return m_memo[size_t(index)];
}

void SyntaxHighlighter::installAsDocumentHighlighting()
{
    DocumentHighlighting::setFactory([](const LanguageDefinition &language, const Theme &theme) {
        return std::unique_ptr<DocumentHighlighting>(std::make_unique<SyntaxHighlighter>(language, theme));
    });
}
