/*
 * Cuts one line of text at a time into ranges with a token kind and works out the state in which
 * the next line begins. `tokenize` picks a scanner by the lexicon's lexer kind; the scanner moves
 * an index from left to right, hands ranges to the caller's callback and returns a `LineState`.
 * Lines therefore have to be given in order, each with the state returned for the line before it,
 * since the tokenizer itself keeps nothing between calls. Markup passes the contents of script and
 * style blocks to embedded tokenizers and translates their states into its own.
 */
#include "Highlight/Tokenizer.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Highlight/EmbeddedLexers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

// Character classes of the ASCII range; every unit of 0x80 and above, surrogate halves
// included, counts as a letter and so as a word start.
enum UnitClass : std::uint8_t {
    // The values are single bits, so one unit can hold several classes: "a" is a word start, a hex
    // digit and a letter, 1 + 16 + 32 = 49, while "5" is 2 + 16 = 18.
    wordStartClass = 1,
    digitClass = 2,
    operatorClass = 4,
    blankClass = 8,
    hexDigitClass = 16,
    letterClass = 32,
};

// Filled at compile time, so a class test costs one array read. A unit that no loop below names
// keeps 0; the code scanner steps over such a unit without a token unless an earlier test, such as
// the one for quotes, claims it.
constexpr std::array<std::uint8_t, 128> asciiClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (char c = 'a'; c <= 'z'; ++c) {
        classes[std::size_t(c)] |= wordStartClass | letterClass;
        classes[std::size_t(c - 'a' + 'A')] |= wordStartClass | letterClass;
    }
    // These begin and continue words but are not letters, so the letter suffix of a number stops
    // in front of them.
    for (const char c : {'$', '@', '_'})
        classes[std::size_t(c)] |= wordStartClass;
    for (char c = '0'; c <= '9'; ++c)
        classes[std::size_t(c)] |= digitClass | hexDigitClass;
    for (char c = 'a'; c <= 'f'; ++c) {
        classes[std::size_t(c)] |= hexDigitClass;
        classes[std::size_t(c - 'a' + 'A')] |= hexDigitClass;
    }
    for (const char c : std::string_view("+-*/%=<>!&|^~?:;,.()[]{}"))
        classes[std::size_t(c)] |= operatorClass;
    classes[std::size_t(' ')] |= blankClass;
    classes[std::size_t('\t')] |= blankClass;
    return classes;
}();

// The range test comes first because the table has only 128 entries; a larger unit must not be
// used as an index.
inline std::uint8_t classOf(char16_t unit)
{
    return unit < 0x80 ? asciiClasses[unit] : std::uint8_t(wordStartClass | letterClass);
}

inline bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }
inline bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
inline bool isWordStart(char16_t unit) { return classOf(unit) & wordStartClass; }
// Digits continue a word but do not begin one: "x1" is one word, while "1x" starts out as a
// number.
inline bool isWordUnit(char16_t unit) { return classOf(unit) & (wordStartClass | digitClass); }
inline bool isLetter(char16_t unit) { return classOf(unit) & letterClass; }
inline bool isOperator(char16_t unit) { return classOf(unit) & operatorClass; }
// Attribute and tag names of markup also run over ":" and "-".
inline bool isNameUnit(char16_t unit) { return isWordUnit(unit) || unit == u':' || unit == u'-'; }

// The index must already be known to lie inside the line, which is why callers test `p < n` or `p
// + 1 < n` before they read.
inline char16_t at(QStringView units, qsizetype index) { return units[index].unicode(); }

// True only for a non-empty pattern that fits in the line at `index` and equals it there.
inline bool matches(QStringView units, qsizetype index, QStringView pattern)
{
    // The size test has to precede `sliced`, which requires the whole range to lie inside the
    // view. Comparing with `units.size() - index` also avoids adding to the index.
    return !pattern.isEmpty() && index >= 0 && pattern.size() <= units.size() - index
        && units.sliced(index, pattern.size()) == pattern;
}

// The first index at or after `from` where the whole of `pattern` lies in the line; an empty
// pattern is never found.
inline qsizetype find(QStringView units, QStringView pattern, qsizetype from)
{
    if (pattern.isEmpty() || from > units.size())
        return -1;
    return units.indexOf(pattern, from);
}

inline qsizetype skipWordUnits(QStringView units, qsizetype from)
{
    while (from < units.size() && isWordUnit(at(units, from)))
        ++from;
    return from;
}

inline qsizetype skipBlanks(QStringView units, qsizetype from)
{
    while (from < units.size() && isBlank(at(units, from)))
        ++from;
    return from;
}

// Where the string or value opened at `open` ends (after its closing quote), walking escapes
// when `escapes`; may be one past the line's end after a final backslash.
inline qsizetype quotedEnd(QStringView units, qsizetype open, bool escapes)
{
    // In the line "a\"b" including its quotes, opened at 0 with escapes on, the backslash at 2
    // moves the index to 4, so the quote at 3 is passed over and the one at 5 ends the string with
    // result 6. Without a closing quote the result is the line's size, or one more after a final
    // backslash, so callers clamp it before reporting.
    const char16_t quote = at(units, open);
    qsizetype q = open + 1;
    while (q < units.size()) {
        const char16_t unit = at(units, q);
        if (escapes && unit == u'\\') {
            q += 2;
        } else {
            ++q;
            if (unit == quote)
                break;
        }
    }
    return q;
}

// Scanners count from the start of the view they were given; adding `base` here turns that into a
// position in the caller's text. The range is stored as start and length, not as start and end.
inline void report(Tokenizer::Emit emitToken, qsizetype base, qsizetype start, qsizetype end, TokenKind kind)
{
    emitToken(TextRange{base + start, end - start}, kind);
}

// Reports a comment from `start` through the first `close` found from `searchFrom`, or through
// the end of the line when there is none. Returns where scanning goes on, or -1 when the comment
// stays open into the next line.
inline qsizetype reportComment(Tokenizer::Emit emitToken, QStringView units, qsizetype base, qsizetype start,
                               qsizetype searchFrom, QStringView close)
{
    const qsizetype found = find(units, close, searchFrom);
    const qsizetype end = found < 0 ? units.size() : found + close.size();
    report(emitToken, base, start, end, TokenKind::comment);
    return found < 0 ? -1 : end;
}

// A word that carries an unpaired surrogate is decoded with U+FFFD in its place before lookup,
// so it matches no keyword made of well-formed text.
bool hasLoneSurrogate(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar unit = word[i];
        // A high surrogate followed by a low one is a valid pair, and both are passed in one step
        // so that the low half is not taken for a lone one.
        if (unit.isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

// Well-formed words go to the lexicon as a view, without building a string; only an ill-formed
// word is copied and repaired.
std::optional<TokenKind> classifyWord(const LanguageLexicon &lexicon, QStringView word)
{
    if (!hasLoneSurrogate(word))
        return lexicon.classify(word);
    QString decoded = word.toString();
    // Walks pairs just as `hasLoneSurrogate` does, so valid pairs survive. One unit replaces one
    // unit, which keeps the word's length unchanged.
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (decoded[i].isHighSurrogate() && i + 1 < decoded.size() && decoded[i + 1].isLowSurrogate())
            ++i;
        else if (decoded[i].isSurrogate())
            decoded[i] = QChar::ReplacementCharacter;
    }
    return lexicon.classify(decoded);
}

enum class PendingBlock { none, script, style };

inline char16_t foldAscii(char16_t unit)
{
    // The two cases of an ASCII letter lie 32 apart: "S" is 83 and "s" is 115.
    return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
}

// Only `name` is folded, so `lowerCase` must be given in lower case already or its capitals will
// match nothing.
bool equalsFoldingAscii(QStringView name, QStringView lowerCase)
{
    if (name.size() != lowerCase.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (foldAscii(name[i].unicode()) != lowerCase[i].unicode())
            return false;
    }
    return true;
}

// The first "</script" or "</style" of the line in any letter case of A to Z; strings of the
// embedded language do not hide it.
qsizetype findCloseTag(QStringView units, QStringView closeTag)
{
    // For a line shorter than the tag this is negative and the loop does not run. In "x</SCRIPT>",
    // 10 units against a tag of 8, it is 2 and the match is found at 1.
    const qsizetype last = units.size() - closeTag.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (at(units, i) == u'<' && equalsFoldingAscii(units.sliced(i, closeTag.size()), closeTag))
            return i;
    }
    return -1;
}

// Outside ASCII only the Kelvin sign lower-cases to an ASCII letter ("k", in neither name), so
// folding A to Z answers as lower-casing the whole name would, without a string per tag.
PendingBlock blockOpenedBy(QStringView name)
{
    if (equalsFoldingAscii(name, u"script"))
        return PendingBlock::script;
    if (equalsFoldingAscii(name, u"style"))
        return PendingBlock::style;
    return PendingBlock::none;
}

// Used by the JSON and CSS scanners, whose comment marks are fixed here; `scanCode` takes its
// marks from the language definition instead.
constexpr QStringView commentClose = u"*/";
constexpr QStringView markupCommentOpen = u"<!--";
constexpr QStringView markupCommentClose = u"-->";
constexpr QStringView codeFence = u"```";

} // namespace

Tokenizer::Tokenizer(std::shared_ptr<const LanguageLexicon> lexicon)
    : Tokenizer(std::move(lexicon), &LanguageRegistry::shared())
{
}

Tokenizer::Tokenizer(std::shared_ptr<const LanguageLexicon> lexicon, const LanguageRegistry &registry)
    : Tokenizer(std::move(lexicon), &registry)
{
}

// A null registry gives a tokenizer without embedded lexers, for which script and style contents
// are scanned as ordinary markup.
Tokenizer::Tokenizer(std::shared_ptr<const LanguageLexicon> lexicon, const LanguageRegistry *embeddingRegistry)
    : m_lexicon(std::move(lexicon))
{
    // Read through `m_lexicon`, because the parameter has been moved from by now. The lexicon must
    // not be null, as it is dereferenced here and again for each line.
    const LanguageDefinition &definition = m_lexicon->definition();
    m_lineComment = definition.commentLine;
    m_blockOpen = definition.commentStart;
    m_blockClose = definition.commentEnd;
    // Only the markup scanner enters embedded states, so other languages leave `m_embedded` unset.
    if (definition.lexer == LexerKind::markup && embeddingRegistry)
        m_embedded = EmbeddedLexers::make(*embeddingRegistry);
}

// `classify` reaches only the code scanner; the others report their words regardless. The INI and
// diff scanners take no state, since they judge a line by its own text, and they return `normal`.
LineState Tokenizer::tokenize(QStringView units, qsizetype base, LineState state, bool classify, Emit emitToken) const
{
    switch (m_lexicon->definition().lexer) {
    case LexerKind::cLike:
    case LexerKind::script:
    case LexerKind::generic:
        return scanCode(units, base, state, classify, emitToken);
    case LexerKind::markup:
        return scanMarkup(units, base, state, emitToken);
    case LexerKind::json:
        return scanJSON(units, base, state, emitToken);
    case LexerKind::css:
        return scanCSS(units, base, state, emitToken);
    case LexerKind::ini:
        return scanINI(units, base, emitToken);
    case LexerKind::diff:
        return scanDiff(units, base, emitToken);
    case LexerKind::markdown:
        return scanMarkdown(units, base, state, emitToken);
    }
    return LineState::normal;
}

// Appends to `tokens` without clearing it, so one vector can collect several lines. The callback
// is a temporary, which is enough because the scanners call it only while they run.
LineState Tokenizer::tokenize(QStringView units, qsizetype base, LineState state, bool classify,
                              std::vector<Token> &tokens) const
{
    return tokenize(units, base, state, classify,
                    [&tokens](TextRange range, TokenKind kind) { tokens.push_back(Token{range, kind}); });
}

// Programming and script languages: comments, strings, numbers, words and operators, with
// block comments and triple-quoted strings carried across lines.
LineState Tokenizer::scanCode(QStringView u, qsizetype base, LineState state, bool classify, Emit emitToken) const
{
    const qsizetype n = u.size();
    const LanguageLexicon &lexicon = *m_lexicon;
    const LexerKind lexer = lexicon.definition().lexer;
    const QStringView lineComment(m_lineComment);
    const QStringView blockOpen(m_blockOpen);
    const QStringView blockClose(m_blockClose);
    qsizetype p = 0;

    // Whatever the previous line left open is finished before the main loop starts, and the loop
    // then goes on right behind the closing mark.
    if (state == LineState::blockComment) {
        p = reportComment(emitToken, u, base, 0, 0, blockClose);
        if (p < 0)
            return LineState::blockComment;
    } else if (state == LineState::tripleDouble || state == LineState::tripleSingle) {
        const char16_t quote = state == LineState::tripleDouble ? u'"' : u'\'';
        qsizetype close = -1;
        // The bound `i + 2 < n` keeps all three reads inside the line. For the continued line
        // ab""" + c the close is at 2, so the token covers 0 to 5 and scanning resumes at 5.
        for (qsizetype i = 0; i + 2 < n; ++i) {
            if (at(u, i) == quote && at(u, i + 1) == quote && at(u, i + 2) == quote) {
                close = i;
                break;
            }
        }
        if (close < 0) {
            report(emitToken, base, 0, n, TokenKind::string);
            // The state goes back unchanged, so the next line looks for the same quote character.
            return state;
        }
        p = close + 3;
        report(emitToken, base, 0, p, TokenKind::string);
    }

    // Comparing one unit first spares a full pattern match at most positions. The 0 stands for "no
    // such comment", but a line may contain a zero unit, so the tests below also check that the
    // pattern is not empty.
    const char16_t lineCommentFirst = lineComment.isEmpty() ? 0 : lineComment[0].unicode();
    const char16_t blockOpenFirst = blockOpen.isEmpty() ? 0 : blockOpen[0].unicode();
    // "#" opens a comment only in a script language whose definition names no line comment of its
    // own.
    const bool hashComments = lineComment.isEmpty() && lexer == LexerKind::script;
    const bool quotesAreCharacters = lexer == LexerKind::cLike;
    const auto &delimiters = lexicon.stringDelimiterUnits();
    const auto &firstUnits = lexicon.keywordFirstUnits();
    const qint64 maxKeywordLength = lexicon.maxKeywordLength();
    bool lineStart = true;

    while (p < n) {
        const char16_t c = at(u, p);
        if (isBlank(c)) {
            ++p;
            continue;
        }
        if (c == lineCommentFirst && !lineComment.isEmpty() && matches(u, p, lineComment)) {
            report(emitToken, base, p, n, TokenKind::comment);
            return LineState::normal;
        }
        if (c == u'#' && hashComments) {
            report(emitToken, base, p, n, TokenKind::comment);
            return LineState::normal;
        }
        if (c == blockOpenFirst && !blockOpen.isEmpty() && matches(u, p, blockOpen)) {
            // A closed comment keeps the line start, so a directive may still follow it.
            p = reportComment(emitToken, u, base, p, p + blockOpen.size(), blockClose);
            if (p < 0)
                return LineState::blockComment;
            continue;
        }
        // Taken before the flag is cleared. Blanks and closed comments leave the loop body above
        // this point, so an indented "#" still counts as first on its line.
        const bool atLineStart = lineStart;
        lineStart = false;

        // The token is "#" with the word units directly behind it, as in "#include"; the rest of
        // the line is scanned as ordinary code.
        if (c == u'#' && atLineStart && lexicon.usesPreprocessor()) {
            const qsizetype end = skipWordUnits(u, p + 1);
            report(emitToken, base, p, end, TokenKind::preprocessor);
            p = end;
            continue;
        }
        // This has to come before the plain string test, which would read the first two quotes as
        // an empty string and the third as a new opener.
        if ((c == u'"' || c == u'\'') && lexicon.usesTripleQuotes() && p + 2 < n && at(u, p + 1) == c
            && at(u, p + 2) == c) {
            qsizetype close = -1;
            // Starting behind the three opening quotes keeps them from closing themselves: with
            // six quotes in a row the close is found at 3 and the string ends at 6.
            for (qsizetype k = p + 3; k + 2 < n; ++k) {
                if (at(u, k) == c && at(u, k + 1) == c && at(u, k + 2) == c) {
                    close = k;
                    break;
                }
            }
            if (close < 0) {
                report(emitToken, base, p, n, TokenKind::string);
                return c == u'"' ? LineState::tripleDouble : LineState::tripleSingle;
            }
            report(emitToken, base, p, close + 3, TokenKind::string);
            p = close + 3;
            continue;
        }
        if (delimiters.contains(c)) {
            // An unclosed string ends with its line and leaves no state behind. `end` may be one
            // past the line, so it is clamped for the report, while the loop test copes with the
            // larger index.
            const qsizetype end = quotedEnd(u, p, true);
            const TokenKind kind = (c == u'\'' && quotesAreCharacters) ? TokenKind::character : TokenKind::string;
            report(emitToken, base, p, std::min(end, n), kind);
            p = end;
            continue;
        }
        const std::uint8_t cls = classOf(c);
        // A dot counts as the start of a number only with a digit behind it, so ".5" is a number
        // and the dot in "a.b" an operator. Either way the loops below move past at least one
        // unit.
        if ((cls & digitClass) || (c == u'.' && p + 1 < n && isDigit(at(u, p + 1)))) {
            qsizetype q = p;
            // Setting bit 0x20 turns "X" into "x", so both spellings pass with one comparison.
            if (c == u'0' && p + 1 < n && (at(u, p + 1) | 0x20) == u'x') {
                q = p + 2;
                while (q < n && ((classOf(at(u, q)) & hexDigitClass) || at(u, q) == u'_'))
                    ++q;
            } else {
                while (q < n && (isDigit(at(u, q)) || at(u, q) == u'.' || at(u, q) == u'_'))
                    ++q;
                // The exponent may have a sign: "1.5e-3f" takes "1.5", then "e", "-" and "3", and
                // the letter loop below adds the "f", giving one token of 7 units.
                if (q < n && (at(u, q) == u'e' || at(u, q) == u'E')) {
                    ++q;
                    if (q < n && (at(u, q) == u'+' || at(u, q) == u'-'))
                        ++q;
                    while (q < n && isDigit(at(u, q)))
                        ++q;
                }
            }
            // Takes type suffixes and units into the number, such as the "uL" of "0x1FuL", so that
            // they are not scanned as separate words.
            while (q < n && isLetter(at(u, q)))
                ++q;
            report(emitToken, base, p, q, TokenKind::number);
            p = q;
            continue;
        }
        if (cls & wordStartClass) {
            const qsizetype end = skipWordUnits(u, p + 1);
            // With `classify` off, words are passed over without a token, while comments, strings,
            // numbers and operators are still reported.
            if (classify) {
                std::optional<TokenKind> kind;
                // A word longer than the longest keyword, or with a first unit that no keyword
                // has, cannot be one, so the costlier lookup is skipped.
                if (end - p <= maxKeywordLength && firstUnits.contains(c))
                    kind = classifyWord(lexicon, u.sliced(p, end - p));
                if (kind) {
                    report(emitToken, base, p, end, *kind);
                } else {
                    // The lexicon's answer comes first, so a known keyword before "(" stays a
                    // keyword. Another word counts as a function if "(" follows on the same line,
                    // with or without blanks between; otherwise it gets no token.
                    const qsizetype next = skipBlanks(u, end);
                    if (next < n && at(u, next) == u'(')
                        report(emitToken, base, p, end, TokenKind::function);
                }
            }
            p = end;
            continue;
        }
        // Operators are reported one unit at a time, so "==" gives two tokens.
        if (cls & operatorClass)
            report(emitToken, base, p, p + 1, TokenKind::op);
        ++p;
    }
    return LineState::normal;
}

// ---- Markup ----------------------------------------------------------------------------------

// Runs the embedded tokenizer of a script or style block over the line, up to its close tag.
// `resumeAt` is where markup scanning takes over again, or -1 when the block stays open and
// the returned state is the line's.
LineState Tokenizer::continueEmbedded(QStringView u, qsizetype base, LineState state, Emit emitToken,
                                      qsizetype &resumeAt) const
{
    // The markup state holds both which language is open and where that language stopped. Here it
    // is split into the tokenizer to run and the state to give it; `m_embedded` must be set, which
    // `scanMarkup` checks first.
    const bool isScript = state == LineState::embeddedScript || state == LineState::embeddedScriptComment;
    const Tokenizer &embedded = isScript ? m_embedded->script() : m_embedded->style();
    LineState given = LineState::normal;
    if (state == LineState::embeddedScriptComment || state == LineState::embeddedStyleComment)
        given = LineState::blockComment;
    else if (state == LineState::embeddedStyleBlock)
        given = LineState::cssBlock;

    const qsizetype close = findCloseTag(u, isScript ? QStringView(u"</script") : QStringView(u"</style"));
    if (close >= 0) {
        // The embedded tokenizer sees only the text before the close tag, and the state it returns
        // is dropped: the tag ends the block even inside an open comment or string.
        embedded.tokenize(u.first(close), base, given, true, emitToken);
        resumeAt = close;
        return LineState::normal;
    }
    resumeAt = -1;
    const LineState returned = embedded.tokenize(u, base, given, true, emitToken);
    // Maps the result back to a markup state. For scripts only an open block comment is carried
    // on; styles also keep whether a rule block is open.
    if (isScript)
        return returned == LineState::blockComment ? LineState::embeddedScriptComment : LineState::embeddedScript;
    if (returned == LineState::blockComment)
        return LineState::embeddedStyleComment;
    return returned == LineState::cssBlock ? LineState::embeddedStyleBlock : LineState::embeddedStyle;
}

LineState Tokenizer::scanMarkup(QStringView u, qsizetype base, LineState state, Emit emitToken) const
{
    const qsizetype n = u.size();
    qsizetype p = 0;
    LineState m = state;

    switch (state) {
    case LineState::markupComment:
        p = reportComment(emitToken, u, base, 0, 0, markupCommentClose);
        if (p < 0)
            return LineState::markupComment;
        m = LineState::normal;
        break;
    case LineState::embeddedScript:
    case LineState::embeddedScriptComment:
    case LineState::embeddedStyle:
    case LineState::embeddedStyleComment:
    case LineState::embeddedStyleBlock: {
        // Without embedded lexers such a state cannot be worked on, so it is handed on unchanged
        // and nothing is reported.
        if (!m_embedded)
            return state;
        const LineState open = continueEmbedded(u, base, state, emitToken, p);
        if (p < 0)
            return open;
        m = LineState::normal;
        break;
    }
    default:
        break;
    }

    // What the ">" of the tag being read opens; it does not outlive the line.
    PendingBlock pending = PendingBlock::none;
    while (p < n) {
        // A tag left open by the previous line, or opened further down in this loop, is read to
        // its end before any text is looked at. If the line runs out first, `m` stays `markupTag`
        // and is returned.
        if (m == LineState::markupTag) {
            p = scanTagBody(u, base, p, emitToken, m);
            // Tested right after the tag closes, not at the top of the loop, so a line that ends
            // in "<script>" still enters the block: the rest is an empty view and the call returns
            // `embeddedScript`.
            if (m == LineState::normal && pending != PendingBlock::none && m_embedded) {
                const LineState entered =
                    pending == PendingBlock::script ? LineState::embeddedScript : LineState::embeddedStyle;
                // The rest of the line is scanned as a line of its own. `base` grows by `p`
                // because the new view counts from 0 again.
                return scanMarkup(u.sliced(p), base + p, entered, emitToken);
            }
            continue;
        }
        const char16_t c = at(u, p);
        if (c == u'&') {
            // In "&amp;" the word units end at 4, where the ";" stands, so the token covers 0 to
            // 5. Without a ";" only the "&" is passed, and what follows is scanned as text.
            const qsizetype end = skipWordUnits(u, p + 1);
            if (end < n && at(u, end) == u';') {
                report(emitToken, base, p, end + 1, TokenKind::value);
                p = end + 1;
            } else {
                ++p;
            }
            continue;
        }
        if (c != u'<') {
            ++p;
            continue;
        }
        // Has to come before the tag name is read: "!" is a tag marker and "-" a name unit, so
        // "<!--" would otherwise pass as a tag.
        if (matches(u, p, markupCommentOpen)) {
            p = reportComment(emitToken, u, base, p, p + markupCommentOpen.size(), markupCommentClose);
            if (p < 0)
                return LineState::markupComment;
            continue;
        }
        qsizetype nameStart = p + 1;
        bool closing = false;
        if (p + 1 < n) {
            const char16_t marker = at(u, p + 1);
            if (marker == u'!' || marker == u'/' || marker == u'?') {
                nameStart = p + 2;
                closing = marker == u'/';
            }
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameUnit(at(u, nameEnd)))
            ++nameEnd;
        // Nothing but the "<" was read, as in "a < b", so it is an operator and opens no tag.
        if (nameEnd - p <= 1) {
            report(emitToken, base, p, p + 1, TokenKind::op);
            ++p;
            continue;
        }
        // The token takes in the "<", the marker and the name, as in "</div"; the closing ">" is
        // reported by `scanTagBody`.
        report(emitToken, base, p, nameEnd, TokenKind::tag);
        m = LineState::markupTag;
        // Only an opening tag may start a block, so a closing "</script" does not enter one again.
        if (!closing)
            pending = blockOpenedBy(u.sliced(nameStart, nameEnd - nameStart));
        p = nameEnd;
    }
    return m;
}

// Reads attributes and values up to the end of the tag and returns the index behind it. `state` is
// set to `normal` only when ">" or "/>" is found; at the end of the line it is left alone, so the
// tag carries on into the next one.
qsizetype Tokenizer::scanTagBody(QStringView u, qsizetype base, qsizetype from, Emit emitToken, LineState &state)
{
    const qsizetype n = u.size();
    qsizetype p = from;
    while (p < n) {
        const char16_t c = at(u, p);
        if (c == u'"' || c == u'\'') {
            // Backslashes do not escape in markup values, so the next matching quote ends the
            // value. One left unclosed stops at the end of the line, and the next line goes on as
            // tag, not as string.
            const qsizetype end = std::min(quotedEnd(u, p, false), n);
            report(emitToken, base, p, end, TokenKind::string);
            p = end;
        } else if (c == u'/' && p + 1 < n && at(u, p + 1) == u'>') {
            report(emitToken, base, p, p + 2, TokenKind::tag);
            state = LineState::normal;
            return p + 2;
        } else if (c == u'>') {
            report(emitToken, base, p, p + 1, TokenKind::tag);
            state = LineState::normal;
            return p + 1;
        } else if (isWordStart(c)) {
            qsizetype end = p + 1;
            while (end < n && isNameUnit(at(u, end)))
                ++end;
            report(emitToken, base, p, end, TokenKind::attribute);
            p = end;
        } else {
            if (c == u'=')
                report(emitToken, base, p, p + 1, TokenKind::op);
            ++p;
        }
    }
    return n;
}

// ---- Data and documents ----------------------------------------------------------------------

LineState Tokenizer::scanJSON(QStringView u, qsizetype base, LineState state, Emit emitToken)
{
    const qsizetype n = u.size();
    qsizetype p = 0;
    if (state == LineState::blockComment) {
        p = reportComment(emitToken, u, base, 0, 0, commentClose);
        if (p < 0)
            return LineState::blockComment;
    }
    while (p < n) {
        const char16_t c = at(u, p);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = std::min(quotedEnd(u, p, true), n);
            // A string is a key when a ":" follows on the same line: in "a" : 1, quotes included,
            // the string ends at 3 and the colon is found at 4, so it is reported as an attribute.
            const qsizetype next = skipBlanks(u, end);
            const bool isKey = next < n && at(u, next) == u':';
            report(emitToken, base, p, end, isKey ? TokenKind::attribute : TokenKind::string);
            p = end;
            continue;
        }
        if (c == u'/' && p + 1 < n && at(u, p + 1) == u'/') {
            report(emitToken, base, p, n, TokenKind::comment);
            return LineState::normal;
        }
        if (c == u'/' && p + 1 < n && at(u, p + 1) == u'*') {
            p = reportComment(emitToken, u, base, p, p + 2, commentClose);
            if (p < 0)
                return LineState::blockComment;
            continue;
        }
        const std::uint8_t cls = classOf(c);
        // A minus belongs to the number only when a digit follows directly; otherwise it falls
        // through to the operators.
        if ((cls & digitClass) || (c == u'-' && p + 1 < n && isDigit(at(u, p + 1)))) {
            qsizetype end = p + 1;
            while (end < n) {
                const char16_t unit = at(u, end);
                if (!isDigit(unit) && unit != u'+' && unit != u'-' && unit != u'.' && unit != u'e' && unit != u'E')
                    break;
                ++end;
            }
            report(emitToken, base, p, end, TokenKind::number);
            p = end;
            continue;
        }
        if (cls & wordStartClass) {
            const qsizetype end = skipWordUnits(u, p + 1);
            const QStringView word = u.sliced(p, end - p);
            // The literals are matched in lower case only. Other words get a `plain` token,
            // whereas `scanCode` leaves unknown words without one.
            const bool literal = word == u"true" || word == u"false" || word == u"null";
            report(emitToken, base, p, end, literal ? TokenKind::keyword : TokenKind::plain);
            p = end;
            continue;
        }
        if (cls & operatorClass)
            report(emitToken, base, p, p + 1, TokenKind::op);
        ++p;
    }
    return LineState::normal;
}

LineState Tokenizer::scanCSS(QStringView u, qsizetype base, LineState state, Emit emitToken)
{
    const qsizetype n = u.size();
    qsizetype p = 0;
    // Whether a rule block is open is all that passes between lines here, apart from an open
    // comment. It is a flag and not a depth, so any "}" leads back to selectors.
    bool inBlock = state == LineState::cssBlock;
    if (state == LineState::blockComment) {
        p = reportComment(emitToken, u, base, 0, 0, commentClose);
        if (p < 0)
            return LineState::blockComment;
        // A comment that crossed a line forgets the rule block it was opened in.
        inBlock = false;
    }
    // Selectors outside a rule block; property names, then values after ":", inside one.
    TokenKind wordKind = inBlock ? TokenKind::attribute : TokenKind::tag;
    TokenKind hashKind = inBlock ? TokenKind::number : TokenKind::tag;

    while (p < n) {
        const char16_t c = at(u, p);
        // Inside this switch `continue` goes on with the next unit of the line, while `break` only
        // leaves the switch and lets the tests below it decide.
        switch (c) {
        case u'"':
        case u'\'': {
            const qsizetype end = std::min(quotedEnd(u, p, false), n);
            report(emitToken, base, p, end, TokenKind::string);
            p = end;
            continue;
        }
        case u'#':
        case u'@': {
            const qsizetype end = skipWordUnits(u, p + 1);
            // The same spelling means two things: "#main" outside a block is a selector, "#fff"
            // inside one is a colour and reported as a number.
            report(emitToken, base, p, end, c == u'#' ? hashKind : TokenKind::keyword);
            p = end;
            continue;
        }
        case u'/':
            if (p + 1 < n && at(u, p + 1) == u'*') {
                p = reportComment(emitToken, u, base, p, p + 2, commentClose);
                if (p < 0)
                    return LineState::blockComment;
                continue;
            }
            break;
        case u':':
        case u';':
            report(emitToken, base, p, p + 1, TokenKind::op);
            // Outside a block ":" belongs to the selector, so in "a:hover" both words stay tags.
            // Inside one, "color: red;" gives an attribute, then a value, and ";" switches back to
            // attributes.
            if (inBlock)
                wordKind = c == u':' ? TokenKind::value : TokenKind::attribute;
            ++p;
            continue;
        case u'{':
        case u'}':
            report(emitToken, base, p, p + 1, TokenKind::op);
            inBlock = c == u'{';
            wordKind = inBlock ? TokenKind::attribute : TokenKind::tag;
            hashKind = inBlock ? TokenKind::number : TokenKind::tag;
            ++p;
            continue;
        default:
            break;
        }
        if (isDigit(c)) {
            qsizetype end = p + 1;
            // The unit or percent sign is part of the number, so "1.5em" and "50%" are one token
            // each.
            while (end < n && (isDigit(at(u, end)) || isLetter(at(u, end)) || at(u, end) == u'.' || at(u, end) == u'%'))
                ++end;
            report(emitToken, base, p, end, TokenKind::number);
            p = end;
            continue;
        }
        // "-" and "." are operators too, so this test must come before the operator test to keep
        // ".card" or "-webkit-box" in one piece.
        if (isLetter(c) || c == u'$' || c == u'-' || c == u'.' || c == u'_') {
            qsizetype end = p + 1;
            while (end < n && (isWordUnit(at(u, end)) || at(u, end) == u'-'))
                ++end;
            report(emitToken, base, p, end, wordKind);
            p = end;
            continue;
        }
        if (isOperator(c))
            report(emitToken, base, p, p + 1, TokenKind::op);
        ++p;
    }
    return inBlock ? LineState::cssBlock : LineState::normal;
}

LineState Tokenizer::scanINI(QStringView u, qsizetype base, Emit emitToken)
{
    const qsizetype n = u.size();
    const qsizetype p = skipBlanks(u, 0);
    if (p == n)
        return LineState::normal;
    const char16_t c = at(u, p);
    if (c == u'#' || c == u';') {
        report(emitToken, base, p, n, TokenKind::comment);
    } else if (c == u'[') {
        report(emitToken, base, p, n, TokenKind::tag);
    } else if (const qsizetype equals = u.indexOf(u'=', p); equals >= 0) {
        // For "  key = v" the key token covers 2 to 6 with the blank before the sign, the sign is
        // at 6 and the value covers 7 to 9.
        report(emitToken, base, p, equals, TokenKind::attribute);
        report(emitToken, base, equals, equals + 1, TokenKind::op);
        // A line that ends in "=" gets no empty value token.
        if (equals + 1 < n)
            report(emitToken, base, equals + 1, n, TokenKind::value);
    }
    return LineState::normal;
}

// Gives the whole line one kind by its first units. The three-unit prefixes are tested before the
// single "+" and "-", or a "+++" header would count as an inserted line. Lines with none of the
// prefixes, such as context lines, get no token.
LineState Tokenizer::scanDiff(QStringView u, qsizetype base, Emit emitToken)
{
    const qsizetype n = u.size();
    // An empty line has no unit 0 for the single-unit tests below to read.
    if (n == 0)
        return LineState::normal;
    // The prefixes are ASCII, so comparing units directly answers as decoding would: an
    // ill-formed unit equals none of them.
    if (u.startsWith(u"+++") || u.startsWith(u"---"))
        report(emitToken, base, 0, n, TokenKind::preprocessor);
    else if (u.startsWith(u"@@"))
        report(emitToken, base, 0, n, TokenKind::keyword);
    else if (u.startsWith(u"diff") || u.startsWith(u"inde"))
        report(emitToken, base, 0, n, TokenKind::type);
    else if (at(u, 0) == u'+')
        report(emitToken, base, 0, n, TokenKind::inserted);
    else if (at(u, 0) == u'-')
        report(emitToken, base, 0, n, TokenKind::deleted);
    return LineState::normal;
}

LineState Tokenizer::scanMarkdown(QStringView u, qsizetype base, LineState state, Emit emitToken)
{
    const qsizetype n = u.size();
    // A fence counts only at the very start of the line, without indentation; further text may
    // follow it, such as a language name.
    const bool fence = matches(u, 0, codeFence);
    if (state == LineState::codeFence) {
        // Inside a fence the whole line is string, the closing fence line included, so no other
        // markdown is looked for there.
        report(emitToken, base, 0, n, TokenKind::string);
        return fence ? LineState::normal : LineState::codeFence;
    }
    if (fence) {
        report(emitToken, base, 0, n, TokenKind::string);
        return LineState::codeFence;
    }
    qsizetype p = skipBlanks(u, 0);
    if (p == n)
        return LineState::normal;
    const char16_t first = at(u, p);
    if (first == u'#') {
        // Reported from 0 and not from `p`, so leading blanks are part of the token.
        report(emitToken, base, 0, n, TokenKind::heading);
        return LineState::normal;
    }
    if (first == u'>') {
        report(emitToken, base, 0, n, TokenKind::comment);
        return LineState::normal;
    }
    // A list bullet is its own token and nothing more: a "*" bullet opens no emphasis.
    if ((first == u'*' || first == u'+' || first == u'-') && p + 1 < n && isBlank(at(u, p + 1))) {
        report(emitToken, base, p, p + 1, TokenKind::keyword);
        ++p;
    }

    while (p < n) {
        const char16_t c = at(u, p);
        if (c == u'*' || c == u'_') {
            // Emphasis needs its partner on the same line: "*hi*" is one token from 0 to 4, while
            // a lone "*" or "_" is passed as text. The index then jumps behind the close, so
            // nothing inside a span is scanned again.
            const qsizetype close = u.indexOf(QChar(c), p + 1);
            if (close < 0) {
                ++p;
                continue;
            }
            report(emitToken, base, p, close + 1, TokenKind::keyword2);
            p = close + 1;
        } else if (c == u'[') {
            const qsizetype close = u.indexOf(u']', p + 1);
            if (close < 0) {
                ++p;
                continue;
            }
            report(emitToken, base, p, close + 1, TokenKind::attribute);
            p = close + 1;
            // A target counts only directly behind the bracket: "[a](b)" gives an attribute from 0
            // to 3 and a value from 3 to 6. An unclosed "(" takes the rest of the line.
            if (p < n && at(u, p) == u'(') {
                const qsizetype parenthesis = u.indexOf(u')', p + 1);
                const qsizetype end = parenthesis < 0 ? n : parenthesis + 1;
                report(emitToken, base, p, end, TokenKind::value);
                p = end;
            }
        } else if (c == u'`') {
            const qsizetype close = u.indexOf(u'`', p + 1);
            // Unlike emphasis, an unclosed backtick runs to the end of the line, but it does not
            // reach into the next one.
            const qsizetype end = close < 0 ? n : close + 1;
            report(emitToken, base, p, end, TokenKind::string);
            p = end;
        } else {
            ++p;
        }
    }
    return LineState::normal;
}
