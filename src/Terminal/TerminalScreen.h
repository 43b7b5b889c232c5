#pragma once

#include "Terminal/TerminalRow.h"
#include "Terminal/TerminalScrollback.h"
#include "Terminal/TerminalStringJoiner.h"

#include <QString>
#include <QStringList>

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The screen of a terminal: libvterm's parser and state layer, and our own model of the cells
// under them. Rows are held in a ring, so that a scroll of the whole screen turns an index
// instead of moving cells, and a row that leaves the top goes into the compact scroll-back
// store (`TerminalScrollback`). Keeps the main and the alternate screen. Knows no widget and
// no process: the view feeds it the child's output and draws its rows; what it answers (to
// device queries, or typed keys) comes out through `Events::output`.
class TerminalScreen {
public:
    struct Events {
        std::function<void(std::string_view)> output;
        std::function<void(const QString &)> title;
        std::function<void(const QString &)> workingDirectory;
        std::function<void()> bell;
    };

    enum class CursorShape { Block, Underline, Bar };
    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = true;
        CursorShape shape = CursorShape::Block;
    };

    // A screen has at least two columns, so that a wide character fits a row (libvterm 0.1.4
    // corrupts its memory putting one on a screen of one column), and at most `maxSide` either way.
    static constexpr int minColumns = 2;
    static constexpr int maxSide = 4096;

    TerminalScreen(int rows, int columns, int scrollbackLines);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    void setEvents(Events events);

    // A place in the output that a resize keeps on its character: an absolute line (see
    // `scrolledOffLines()`) and a boundary between cells, `endOfLine` for past the end of its
    // line. The end of a range (`end`) stays at the end of a row rather than going to the start
    // of the next, so that a range covers the same text after a resize.
    struct Place {
        static constexpr int endOfLine = std::numeric_limits<int>::max();
        std::int64_t line = 0;
        int column = 0;
        bool end = false;
    };

    // The child's output, in pieces of any size.
    void write(std::string_view bytes);
    // Within the bounds above, whatever is asked. A new width lays the main screen's lines out
    // again, scroll-back and screen together: rows the child's text wrapped onto are joined
    // and wrapped at the new width, lines it ended stay ended, and the cursor stays on its
    // character. The alternate screen is cut or widened, as the program on it redraws it.
    // `places` are moved along with their text.
    void resize(int rows, int columns, std::span<Place> places = {});
    // Everything back as a new terminal has it, scroll-back and held strings too.
    void reset();

    // Typed keys and characters: what the child should receive comes out through the events.
    void key(VTermKey key, int modifiers);
    void character(char32_t character, int modifiers);
    void startPaste();
    void endPaste();

    // What the child asked of the mouse (one of libvterm's VTERM_PROP_MOUSE_ values; none is 0),
    // and the reports that go to it: cells 0-based, buttons 1-3 and 4-5 for the wheel.
    int mouseMode() const { return m_mouseMode; }
    void mouseMove(int row, int column, int modifiers);
    void mouseButton(int button, bool pressed, int modifiers);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // A row of the active screen, 0 at the top.
    const TerminalRow &row(int index) const;
    // The rows scrolled off the main screen, 0 the oldest.
    int scrollbackSize() const { return m_scrollback.size(); }
    // Rows ever scrolled off the main screen, those the scroll-back has dropped too: the
    // absolute number of scroll-back row 0 is this less `scrollbackSize()`, so that a place
    // in the output can be named in a way that further output does not move.
    std::int64_t scrolledOffLines() const { return m_scrolledOffLines; }
    // Decoded from the store: good until `TerminalScrollback::decodedRows` other scroll-back
    // rows have been read, or the screen is reset.
    const TerminalRow &scrollbackRow(int index) const { return m_scrollback.row(index); }
    // What the scroll-back holds in memory.
    std::size_t scrollbackBytes() const { return m_scrollback.bytesUsed(); }
    Cursor cursor() const;
    bool isAlternateScreen() const { return m_active == &m_alternate; }
    bool isReverseVideo() const { return m_reverseVideo; }

    // Rows changed since the damage was last cleared; after a scroll every row is, and once the
    // cursor has moved so are the row it left and the row it is on.
    bool isDamaged(int row) const;
    // The columns [first, second) of a row that changed since the damage was last cleared (the
    // cells a moved cursor left and is on, two wide for a wide one); empty when none did.
    std::pair<int, int> damagedColumns(int row) const;
    bool hasDamage() const;
    bool scrolledSinceDamageCleared() const { return m_allDamaged; }
    void clearDamage();

    // Each row of the active screen, trailing blanks removed, joined with "\n".
    QString text() const;
    // One row as text (wide characters once, combining characters after their base), its
    // trailing blanks removed unless it is wrapped: then they are inside its line.
    static QString rowText(const TerminalRow &row);

private:
    struct Reflow;
    // What a glyph put at the right edge leaves for the next one: whether that one is carried
    // over to the next row (libvterm tells of a soft wrap only by putting the next glyph at its
    // start, with no cursor move between), and whether the cursor waits past the row's end.
    struct EdgeGlyph {
        bool pending = false;
        int row = 0; // follows the row through scrolls
        int end = 0; // the column just past the glyph
        VTermPos cursor{-1, -1};
    };
    struct ResizedCursor {
        int row = 0;
        int column = 0;
        int width = 1; // of the character before a waiting cursor
        bool waiting = false;
    };

    struct Grid {
        std::vector<TerminalRow> rows;
        int top = 0;
    };

    static const VTermStateCallbacks stateCallbacks;
    static int onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user);
    static int onScrollRect(VTermRect rect, int downward, int rightward, void *user);
    static int onMoveRect(VTermRect dest, VTermRect src, void *user);
    static int onErase(VTermRect rect, int selective, void *user);
    static int onInitPen(void *user);
    static int onSetPenAttr(VTermAttr attr, VTermValue *value, void *user);
    static int onSetTermProp(VTermProp prop, VTermValue *value, void *user);
    static int onBell(void *user);
    static int onMoveCursor(VTermPos pos, VTermPos oldPos, int visible, void *user);
    static int onResize(int rows, int columns, VTermPos *delta, void *user);
    static int onOsc(const char *command, std::size_t length, void *user);
    static void onOutput(const char *bytes, std::size_t length, void *user);

    // The ring turns by less than a screen, so one subtraction finds a row without a division.
    static std::size_t ringIndex(int top, int index, int rows) { return std::size_t(top + index < rows ? top + index : top + index - rows); }
    TerminalRow &rowAt(int index) { return m_active->rows[ringIndex(m_active->top, index, m_rows)]; }
    // Returns what libvterm wants back from `onPutGlyph`.
    int putGlyph(const std::uint32_t *characters, int width, TerminalRow &target, int row, int column);
    void repeatLastGlyph(int count);
    void parse(std::string_view bytes);
    void noteEdgeGlyph(int row, int column, int width);
    void noteSoftWrap(int row, int width);
    void shiftEdgeGlyph(int top, int bottom, int upward);
    bool scrollRect(int top, int bottom, int left, int right, int downward);
    void scrollRows(int top, int bottom, int downward);
    void moveRect(int destTop, int destLeft, int srcTop, int srcBottom, int srcLeft, int srcRight);
    void eraseRect(int top, int bottom, int left, int right);
    void eraseRow(TerminalRow &row, int left, int right);
    void pushToScrollback(const TerminalRow &row);
    void resizeGrids(int rows, int columns, int &cursorDelta);
    void resizeGrid(Grid &grid, int rows, int columns, int dropFromTop, bool keepDropped);
    void reflowPrimary(int rows, int columns);
    bool cursorWaitsPastEdge() const;
    void placeCursor(const ResizedCursor &cursor);
    void setPenAttribute(int attribute, const VTermValue &value);
    void setProperty(int property, const VTermValue &value);
    void damageRow(int row) { damageColumns(row, 0, m_columns); }
    void damageColumns(int row, int first, int end)
    {
        DamagedSpan &span = m_damage[std::size_t(row)];
        span.first = std::min(span.first, first);
        span.end = std::max(span.end, end);
        m_anyDamage = true;
    }
    void damageAll();
    TerminalCell blankCell() const;

    VTerm *m_vterm = nullptr;
    VTermState *m_state = nullptr;
    TerminalStringJoiner m_joiner;
    std::string m_parserInput;
    Events m_events;

    int m_rows = 0;
    int m_columns = 0;
    Grid m_primary;
    Grid m_alternate;
    Grid *m_active = &m_primary;

    TerminalScrollback m_scrollback;
    std::int64_t m_scrolledOffLines = 0;
    int m_mouseMode = 0;
    EdgeGlyph m_edge;
    // Set only while a resize runs: what it moves, and where it leaves the cursor.
    std::span<Place> m_resizePlaces;
    std::optional<ResizedCursor> m_resizedCursor;

    // The last character put, base and combining marks: what "CSI n b" repeats.
    std::array<char32_t, 8> m_lastGlyph{};
    int m_lastGlyphLength = 0;
    TerminalCell m_pen;
    // Its shape and whether it shows; where it is, libvterm is asked when that is wanted rather
    // than told after every character.
    Cursor m_cursor;
    VTermPos m_cursorAtClear{-1, -1};
    bool m_reverseVideo = false;

    // Empty (first past end) until a cell of the row changes.
    struct DamagedSpan {
        int first = std::numeric_limits<int>::max();
        int end = 0;
    };
    std::vector<DamagedSpan> m_damage;
    bool m_allDamaged = true;
    bool m_anyDamage = true;
};
