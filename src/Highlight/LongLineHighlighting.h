#pragma once

#include "Highlight/LineState.h"
#include "Highlight/Tokenizer.h"
#include "Platform/TextRange.h"

#include <QStringView>

#include <functional>
#include <map>
#include <vector>

// Colours the lines too long to scan whole in one pass (megabytes of minified JSON on one line)
// a segment at a time, and only where a pane shows them.
//
// Such a line is cut at token starts about every `segmentLength` units. The scanner's state at
// each cut (a checkpoint) is found by scanning from the one before, without colouring, so a
// segment comes out as a scan of the whole line would colour it while the segments after it
// are never read. Reaching a far part of the line (Ctrl+End on a 25 MB line) takes several
// passes of bounded length (`wantsAnotherPass`), so that none freezes the window.
//
// An edit rescans from the segment it falls in until a checkpoint comes out as before, moved
// by the edit; the segments past it keep their colours. Typing a quote may still recolour the
// rest of the line, one shown segment at a time.
//
// What such a line leaves open (a block comment, say) is not carried to the next line: that
// would need the whole line scanned. The next line starts in the state this one started in.
class LongLineHighlighting {
public:
    // A line longer than this is coloured by segments.
    static constexpr qint64 threshold = 65'536;
    // Short, because a segment is coloured again whole after every keystroke in it, and the
    // layout shapes again the rows whose colours were set.
    static constexpr qint64 segmentLength = 2'048;
    // Units one pass scans to find checkpoints, beyond which it leaves the rest to the next:
    // about 10 ms.
    static constexpr qint64 scanBudget = 2'000'000;

    // The characters of a document range, valid until the next call.
    using Read = std::function<QStringView(TextRange range)>;
    // Colours `range` (a whole segment) with `tokens`, which lie inside it; the rest of it
    // goes back to plain text.
    using Paint = std::function<void(TextRange range, const std::vector<Tokenizer::Token> &tokens)>;

    static bool isLong(qint64 length) { return length > threshold; }

    // Starts a highlighting pass, with a fresh scanning budget.
    void beginPass();

    // Colours the segments of 0-based line `line` (its characters `content`, entered in
    // `entry`) that `window` touches and that are not coloured yet.
    void paint(qint64 line, TextRange content, LineState entry, TextRange window, const Tokenizer &tokenizer,
               const Read &read, const Paint &paint);
    // Whether the last pass stopped before it reached what it was asked to colour.
    bool wantsAnotherPass() const { return m_wantsAnotherPass; }

    // After a character edit: `oldLength` units at `at` (a document offset in 0-based line
    // `first`) became `newLength` units, and the lines from `first` to `lastOld` became lines
    // `first` to `lastOld + lineDelta`. `lineStart` is where line `first` starts.
    void edited(qint64 first, qint64 lastOld, qint64 lineDelta, qint64 lineStart, qint64 at, qint64 oldLength,
                qint64 newLength);
    // The colours of `line` are no longer known to be ours; its checkpoints stand.
    void forgetPainting(qint64 line);
    // The same for every line.
    void forgetPainting();
    void clear();

    // The checkpoints of `line` as offsets from its start (for tests): where segments begin.
    std::vector<qint64> segmentStarts(qint64 line) const;

private:
    struct Checkpoint {
        qint64 offset = 0; // from the line's start, at the start of a token
        LineState state = LineState::normal;
        friend bool operator==(const Checkpoint &, const Checkpoint &) = default;
    };

    struct Line {
        LineState entry = LineState::normal;
        qint64 length = 0;
        // The first is the line's start; a segment runs from one to the next (the last to
        // the line's end).
        std::vector<Checkpoint> checkpoints;
        // Per segment, whether its colours are current.
        std::vector<bool> painted;
        // Checkpoints from here on were found before an edit and moved with the text: they
        // hold once a scan from an earlier one comes out at one of them.
        size_t verified = 1;
        // The line's end has been reached: the last checkpoint begins the last segment.
        bool complete = false;
    };

    struct Scan {
        const Tokenizer &tokenizer;
        const Read &read;
        qint64 lineStart = 0;
    };

    Line &lineFor(qint64 line, TextRange content, LineState entry);
    // Finds checkpoints until one lies past `offset` or the line ends; false when the budget
    // ran out first.
    bool reach(Line &record, qint64 offset, const Scan &scan);
    // The checkpoint after the last verified one.
    Checkpoint nextCheckpoint(const Line &record, const Scan &scan);
    static void adopt(Line &record, const Checkpoint &next);
    void paintSegment(Line &record, size_t segment, const Scan &scan, const Paint &paint);
    static qint64 segmentEnd(const Line &record, size_t segment);
    static void editLine(Line &record, qint64 at, qint64 oldLength, qint64 newLength);

    std::map<qint64, Line> m_lines;
    std::vector<Tokenizer::Token> m_tokens;
    bool m_wantsAnotherPass = false;
    qint64 m_budget = scanBudget;
};
