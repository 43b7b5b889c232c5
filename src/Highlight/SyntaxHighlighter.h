#pragma once

#include "Core/Documents/DocumentHighlighting.h"

#include "Core/Appearance/Theme.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/Languages/TokenKind.h"
#include "Highlight/LineState.h"
#include "Highlight/LineStateCatchUp.h"
#include "Highlight/LongLineHighlighting.h"
#include "Highlight/Tokenizer.h"
#include "Platform/TextRange.h"
#include "Text/TextAttributes.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class LineIndex;
class TextStorage;
struct TextEditInfo;

// Colours the text of one document: runs the language's tokenizer over the lines of the text
// storage and gives every token its theme colour. One per document, shared by all its panes.
// Main thread only (but for its catch-up worker, below).
//
// It keeps the tokenizer state at the start of every line it has scanned, so a pass can begin
// at any line, and an edit drops only the states below the edited line. A pass that must first
// find the states of many lines above it (a jump to the end of a long text) scans a bounded
// stretch of them itself and leaves the rest to a worker (`LineStateCatchUp`); meanwhile it
// paints its lines from the nearest state it knows, and asks for another pass
// (`wantsAnotherPass`), which repaints them from the true states once they have come. The
// worker is stopped before the characters change; the states it found by then stay, and the
// edit drops those below it like any others. A pass covers the whole
// of a text of up to `fullPassLimit` units, and the visible lines (with some below) of a longer
// one, going on past them while a construct such as a block comment stays open.
//
// It also remembers, line by line, what it last scanned and painted, and follows the storage's
// edits to keep that memory in place. A pass therefore touches the storage only for lines whose
// text or starting state changed since they were painted: a keystroke costs the edited line and
// the lines below it until the states agree again, whatever the size of the text.
//
// A line too long to scan in one go is coloured only near what the pane shows of it (see
// `LongLineHighlighting`).
class SyntaxHighlighter : public DocumentHighlighting {
public:
    // Lines below the last visible one that a pass over a longer text also repaints.
    static constexpr qint64 lookaheadLines = 200;
    // Bound on the lines one pass paints when it continues past the requested ones.
    static constexpr qint64 continuationCap = 5'000;
    // Work a pass may spend on the main thread finding the states above the lines it paints,
    // in units scanned (a line counts `lineCatchUpCost` besides its units): about a
    // millisecond. The rest goes to the worker.
    static constexpr qint64 catchUpBudget = 131'072;
    static constexpr qint64 lineCatchUpCost = 16;

    // Makes every document's highlighter a SyntaxHighlighter from now on. Called once at start-up.
    static void installAsDocumentHighlighting();

    // Paints nothing until the first `highlight`.
    SyntaxHighlighter(const LanguageDefinition &language, const Theme &theme);
    ~SyntaxHighlighter() override;
    SyntaxHighlighter(const SyntaxHighlighter &) = delete;
    SyntaxHighlighter &operator=(const SyntaxHighlighter &) = delete;

    const LanguageDefinition &language() const { return m_language; }

    // The colours in use; the next pass brings new colours to the lines it covers.
    const Theme &theme() const { return m_theme; }
    void setTheme(const Theme &colours);
    // The editor's base text attributes (font, paragraph style and text style, no colour). With
    // them, a repainted stretch that carries only the editor's own attributes gets exactly these
    // plus its colours; without them only colours change.
    std::optional<TextAttributes> baseAttributes;

    // Switches to another language (by id; a definition with the current id changes nothing).
    // Paints nothing: the owner schedules a repaint.
    void update(const LanguageDefinition &language) override;

    // After every character edit, once `lineIndex` has absorbed it: drops the line states below
    // the line holding `fromCharacter`, where the edit begins. Neither this nor a pass rebuilds
    // a stale `lineIndex`: they read the storage's own lines instead.
    void invalidate(qint64 fromCharacter, const TextStorage &in, const LineIndex &lineIndex) override;

    // Sets the theme and `baseAttributes`; the editor session calls it when it applies settings.
    void setStyle(const Theme &colours, const TextAttributes &base) override;

    // Forgets every line state but the first and everything painted: the next pass recomputes
    // from line 1 and repaints all it covers.
    void resetStates() override;

    // One pass over `storage`, shown in a pane whose visible characters are `visibleRange`.
    void highlight(TextStorage &storage, TextRange visibleRange, const LineIndex &lineIndex) override;
    // Whether the last pass left part of a long line it was asked for uncoloured, or painted
    // lines from a guessed state while the worker finds the true one.
    bool wantsAnotherPass() const override;
    // Waits until the worker has found the states the last pass asked it for (for tests and
    // benchmarks; the window asks for passes instead).
    void waitForCatchUp() { m_catchUp.wait(); }

    // The tokenizer state at the start of each line whose state is known, line 1 first.
    const std::vector<LineState> &lineStates() const { return m_lineStates; }

    // The editor's own attribute keys: those a repaint may replace.
    static const QSet<QString> &ownedKeys();

private:
    // What the highlighter last did with a line, packed in a byte each: the state it was
    // scanned from and the state it ended in, and the state it was painted from.
    struct LineMemo {
        std::uint8_t scan = unknown;
        std::uint8_t painted = unknown;
    };
    static constexpr std::uint8_t unknown = LineStates::unknownScan;

    // The lines a pass reads: the document's line index when it is current, else the storage's
    // own line table, which every edit keeps current. A stale index is left to its owner, since
    // rebuilding it reads the whole text, and a pass must not before it paints the first screen.
    struct Lines {
        const LineIndex *index;
        const TextStorage &storage;

        qint64 count() const;
        // The start of 1-based `line`.
        qint64 start(qint64 line) const;
        // The 1-based line that holds `offset`, clamped to the text.
        qint64 lineNumber(qint64 offset) const;
    };

    // Lines whose colours are set in one go: a contiguous stretch and its tokens.
    struct Stretch {
        qint64 start = -1;
        qint64 end = -1;
        std::vector<Tokenizer::Token> tokens;
    };

    void paint(TextStorage &storage, const Lines &lines, qint64 from, qint64 through);
    // Makes the state at the start of line `upTo` known, as far as the budget allows; false
    // when the worker is left to find it.
    bool catchUpStates(qint64 upTo, const Lines &lines);
    void startCatchUp(qint64 upTo, const Lines &lines);
    // Appends what the worker found to the known states.
    void adoptCaughtUp();
    // Stops the worker, keeping what it found: before the characters change.
    void settleCatchUp();
    // Stops it and drops what it found: the states are about to be forgotten.
    void dropCatchUp();
    // The state a line whose true one is not known yet is painted from: the one it was last
    // scanned from, else the last one known.
    LineState guessedEntry(qint64 line) const;
    // `toBase`: the range holds only attributes the editor sets, and all go back to the base.
    void resetForeground(TextStorage &storage, TextRange range, bool toBase);
    // Whether `range` already holds the colours `tokens` give it (see `paintTokens`).
    bool holdsPainting(const TextStorage &storage, TextRange range, const std::vector<Tokenizer::Token> &tokens,
                       bool toBase) const;
    static bool holdsOnlyOwnedAttributes(const TextStorage &storage, TextRange range);
    static TextRange contentRange(qint64 line, const Lines &lines);
    QStringView characters(TextRange range, const TextStorage &storage);

    // Scans line `line` (1-based) from `entry` without painting, through the memo when it
    // already knows the answer; adds what it cost, as `catchUpBudget` counts, to `cost`.
    LineState exitState(qint64 line, LineState entry, const Lines &lines, qint64 &cost);
    void flush(TextStorage &storage, Stretch &stretch);
    void paintTokens(TextStorage &storage, TextRange range, const std::vector<Tokenizer::Token> &tokens);
    void paintLongLine(TextStorage &storage, qint64 line, TextRange content, LineState entry);
    void storeExitState(qint64 line, LineState exit);

    // Keeping the memo in step with the text.
    void follow(TextStorage &storage);
    void storageEdited(const TextEditInfo &info);
    void prepareMemo(qint64 lineCount);
    void forgetPainting();
    void forgetMemo();
    // The memo of 0-based line `index`, given an entry of its own (with those before it) when
    // it has none yet.
    LineMemo &memoAt(qint64 index);

    LanguageDefinition m_language;
    Tokenizer m_tokenizer;
    std::vector<LineState> m_lineStates{LineState::normal};
    std::vector<char16_t> m_buffer;
    // Kept between passes for its capacity.
    std::vector<Tokenizer::Token> m_tokens;

    // Entries for the first lines only, as far as a pass or a scan has come: the lines after
    // them, up to `m_memoLines`, are unknown. A text of millions of lines thus costs nothing
    // per line before it is coloured, and only as much as is shown (and above it) after.
    std::vector<LineMemo> m_memo;
    // The number of lines the memo describes; 0 when it describes none.
    qint64 m_memoLines = 0;
    LongLineHighlighting m_longLines;
    // The characters the pane that asked for the pass shows.
    TextRange m_window;
    Theme m_theme;
    // A theme was set since the last pass: only then can it differ from the painted one
    // (comparing two walks their token maps, on every keystroke's pass).
    bool m_themeSet = true;
    // The theme and base attributes the painted lines were painted with.
    std::optional<Theme> m_paintedTheme;
    std::optional<TextAttributes> m_paintedBase;
    // Colours of the current pass by token kind, as the values the storage is handed.
    std::array<QVariant, TokenKinds::allCases.size()> m_colours;
    QVariant m_foreground;
    TextAttributes m_resetAttributes;

    LineStateCatchUp m_catchUp;
    // The last pass painted lines from a guessed state.
    bool m_guessed = false;

    QPointer<TextStorage> m_storage;
    QObject m_receiver;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_changeConnection;
    QMetaObject::Connection m_endConnection;
    // Reports of the pass's own colouring, which change nothing the memo knows.
    int m_ownReports = 0;
};
