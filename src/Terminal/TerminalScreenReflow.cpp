// Laying the main screen's lines out again at a new width, scroll-back and screen together.
//
// The rows are read oldest first and joined along their soft wraps into lines; each line is
// cut again at the new width (a wide character that would straddle the edge starts the next
// row, the cell it leaves blank) and its rows go out in order. Rows that can no longer reach
// the screen go straight into a new scroll-back store; the last few are held until the cursor
// has been placed, which decides which of them the screen shows. So the work is one pass over
// the rows, and memory beyond the new store stays at a line and a few screens of rows.

#include "Terminal/TerminalScreen.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// The cells of one line, its rows joined; combining characters by their column in the line.
struct ReflowLine {
    std::vector<TerminalCell> cells;
    std::vector<TerminalRow::Combining> combining;

    void clear()
    {
        cells.clear();
        combining.clear();
    }
};

// How many cells of `row` belong to its line: all of a wrapped row's but the blank a wide
// character left at its edge, an ended one's up to what it shows.
int cellsInLine(const TerminalRow &row)
{
    int count = std::min(row.extent, int(row.cells.size()));
    if (row.wrapped) {
        if (count > 0 && (row.cells[std::size_t(count - 1)].attributes & TerminalAttribute::edgePadding))
            --count;
        return count;
    }
    while (count > 0 && row.cells[std::size_t(count - 1)].showsNothing())
        --count;
    return count;
}

void appendToLine(ReflowLine &line, const TerminalRow &row, int count)
{
    const int base = int(line.cells.size());
    line.cells.insert(line.cells.end(), row.cells.begin(), row.cells.begin() + count);
    for (const TerminalRow::Combining &entry : row.combining)
        if (entry.column < count)
            line.combining.push_back({base + entry.column, entry.characters});
}

// Where the line's text ends: past the last cell that is not a blank or a space.
int textEnd(const ReflowLine &line)
{
    int end = int(line.cells.size());
    while (end > 0) {
        const TerminalCell &cell = line.cells[std::size_t(end - 1)];
        if ((cell.character != TerminalCell::blank && cell.character != U' ') || (cell.attributes & TerminalAttribute::combined))
            break;
        --end;
    }
    return end;
}

// Where each row of a line of `length` cells starts at `width` cells a row.
void rowStarts(const ReflowLine &line, int length, int width, std::vector<int> &starts)
{
    starts.clear();
    int at = 0;
    do {
        starts.push_back(at);
        int next = at + width;
        if (next < int(line.cells.size()) && next > at + 1 && line.cells[std::size_t(next)].character == TerminalCell::wideTail)
            --next;
        at = next;
    } while (at < length);
}

// Cells [from, to) of `line` as a row `width` cells wide.
void fillRow(TerminalRow &row, const ReflowLine &line, int from, int to, int width, bool wrapped)
{
    row.cells.assign(std::size_t(width), TerminalCell());
    row.combining.clear();
    const int end = std::min(to, int(line.cells.size()));
    if (from < end)
        std::copy(line.cells.begin() + from, line.cells.begin() + end, row.cells.begin());
    // A wrapped row is its line to the edge, the blank left before a wide character too.
    row.extent = wrapped ? width : std::max(end - from, 0);
    row.wrapped = wrapped;
    if (wrapped && end - from < width)
        row.cells[std::size_t(width - 1)].attributes = TerminalAttribute::edgePadding;
    for (const TerminalRow::Combining &entry : line.combining)
        if (entry.column >= from && entry.column < end)
            row.combining.push_back({entry.column - from, entry.characters});
}

bool rowShowsSomething(const TerminalRow &row)
{
    if (row.wrapped)
        return true;
    const int count = std::min(row.extent, int(row.cells.size()));
    return std::any_of(row.cells.begin(), row.cells.begin() + count, [](const TerminalCell &cell) { return !cell.showsNothing(); });
}

} // namespace

struct TerminalScreen::Reflow {
    // A place, or the cursor, on a row of the line being gathered: its cell in the line.
    struct Mark {
        std::size_t place = 0; // an index into `places`, or `cursorMark` or `topMark`
        int offset = 0;
        bool endOfLine = false;
    };
    static constexpr std::size_t cursorMark = ~std::size_t(0);
    static constexpr std::size_t topMark = ~std::size_t(1); // the first cell the screen showed

    TerminalScreen &screen;
    const int rows;
    const int columns;
    const std::span<Place> places;

    TerminalScrollback fresh;
    std::deque<TerminalRow> held; // the rows from `heldFrom` on, not yet known to be scroll-back
    std::int64_t heldFrom = 0;
    std::int64_t produced = 0;
    TerminalRow scratch;

    ReflowLine line;
    std::vector<int> starts;
    std::vector<Mark> marks;
    // The places by the source row they are on, and the produced row each is moved to.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    std::size_t nextPlace = 0;
    std::vector<std::int64_t> placeRows;

    std::optional<Cursor> cursor;
    bool cursorWaits = false;
    std::int64_t cursorRow = -1;
    std::int64_t topRow = -1;
    ResizedCursor placedCursor;

    Reflow(TerminalScreen &screen, int rows, int columns)
        : screen(screen)
        , rows(rows)
        , columns(columns)
        , places(screen.m_resizePlaces)
        , fresh(screen.m_scrollback.capacity())
        , placeRows(places.size(), -1)
    {
    }

    const TerminalRow &sourceRow(std::int64_t index) const
    {
        const int kept = screen.m_scrollback.size();
        if (index < kept)
            return screen.m_scrollback.row(int(index));
        return screen.m_primary.rows[ringIndex(screen.m_primary.top, int(index - kept), screen.m_rows)];
    }

    void run();
    bool sourceWrapped(std::int64_t index) const;
    std::int64_t sendByRecords(std::int64_t source, std::int64_t ahead, std::int64_t &endsAhead);
    void gather(std::int64_t sourceCount);
    void markRow(std::int64_t source, const TerminalRow &row, int base, int count);
    void emitLine(bool direct);
    void emitRow(int from, int to, bool wrapped);
    void moveMarks(std::int64_t firstRow);
    void flushHeld(std::int64_t before);
    void finish(int usedRows);
};

void TerminalScreen::reflowPrimary(int rows, int columns)
{
    Reflow reflow(*this, rows, columns);
    if (m_active == &m_primary) {
        reflow.cursor = cursor();
        reflow.cursorWaits = cursorWaitsPastEdge();
    }
    reflow.run();
    m_edge.pending = false;
}

bool TerminalScreen::cursorWaitsPastEdge() const
{
    const Cursor now = cursor();
    return m_edge.pending && m_edge.end == m_columns && now.row == m_edge.cursor.row && now.column == m_edge.cursor.col;
}

void TerminalScreen::Reflow::run()
{
    // Blank rows at the bottom of the screen, below the cursor, are no lines of the output.
    int usedRows = cursor ? cursor->row + 1 : 0;
    for (int index = screen.m_rows - 1; index >= usedRows; --index)
        if (rowShowsSomething(sourceRow(screen.m_scrollback.size() + index))) {
            usedRows = index + 1;
            break;
        }
    // On the alternate screen the places on the screen are on its rows, which keep theirs.
    const std::int64_t firstLine = screen.m_scrolledOffLines - screen.m_scrollback.size();
    for (std::size_t index = 0; index < places.size(); ++index)
        if (cursor || places[index].line < screen.m_scrolledOffLines)
            order.emplace_back(places[index].line - firstLine, index);
    std::sort(order.begin(), order.end());
    gather(screen.m_scrollback.size() + usedRows);
    finish(usedRows);
}

bool TerminalScreen::Reflow::sourceWrapped(std::int64_t index) const
{
    const int kept = screen.m_scrollback.size();
    return index < kept ? screen.m_scrollback.wrappedAt(int(index)) : sourceRow(index).wrapped;
}

void TerminalScreen::Reflow::gather(std::int64_t sourceCount)
{
    while (nextPlace < order.size() && order[nextPlace].first < 0)
        ++nextPlace; // already dropped from the scroll-back: left as they are
    const TerminalScrollback &kept = screen.m_scrollback;
    const std::int64_t cursorSource = cursor ? kept.size() + cursor->row : -1;
    // The rows of a line with `rows` line ends still to come before the cursor's can only go
    // to the scroll-back: those go straight there, and a row that is a line by itself and fits
    // goes as the record it is.
    const std::int64_t ahead = cursor ? cursorSource : sourceCount;
    std::int64_t endsAhead = 0;
    for (std::int64_t source = 0; source < ahead; ++source)
        endsAhead += sourceWrapped(source) ? 0 : 1;
    for (std::int64_t source = 0; source < sourceCount; ++source) {
        if (const std::int64_t last = sendByRecords(source, ahead, endsAhead); last >= 0) {
            source = last;
            continue;
        }
        const bool wrapped = sourceWrapped(source);
        if (source < ahead && !wrapped)
            --endsAhead;
        const bool direct = endsAhead >= rows && held.empty();
        if (line.cells.empty() && wrapped) {
            // A long line is gathered into room made once.
            std::int64_t last = source;
            while (last + 1 < sourceCount && sourceWrapped(last))
                ++last;
            line.cells.reserve(std::size_t(last - source + 1) * std::size_t(screen.m_columns));
        }
        const TerminalRow &row = sourceRow(source);
        const int count = cellsInLine(row);
        const int base = int(line.cells.size());
        markRow(source, row, base, count);
        if (source == cursorSource)
            marks.push_back({cursorMark, base + cursor->column, false});
        if (source == kept.size())
            marks.push_back({topMark, base, false});
        appendToLine(line, row, count);
        if (!wrapped || source + 1 == sourceCount)
            emitLine(direct);
    }
}

// The line from scroll-back row `source` sent straight to the new store as records, when it
// can only go to the scroll-back and holds no place: its one row copied if it fits, or its plain
// rows cut again. Returns its last row, or -1 when it has to be read back into cells.
std::int64_t TerminalScreen::Reflow::sendByRecords(std::int64_t source, std::int64_t ahead, std::int64_t &endsAhead)
{
    const TerminalScrollback &kept = screen.m_scrollback;
    if (!line.cells.empty() || !held.empty() || source >= kept.size())
        return -1;
    std::int64_t last = source;
    while (last < kept.size() && kept.wrappedAt(int(last)))
        ++last;
    if (last >= kept.size() || (nextPlace < order.size() && order[nextPlace].first <= last))
        return -1;
    const std::int64_t endsAfter = endsAhead - (last < ahead ? 1 : 0);
    if (endsAfter < rows)
        return -1;
    if (last == source && kept.cellsAt(int(source)) <= columns) {
        fresh.pushCopy(kept, int(source));
        ++produced;
    } else {
        for (std::int64_t index = source; index <= last; ++index)
            if (!kept.isPlain(int(index)))
                return -1;
        for (std::int64_t index = source; index <= last; ++index)
            fresh.joinPlain(kept, int(index));
        const int cells = fresh.joinedCells();
        const int text = fresh.joinedTextEnd();
        int at = 0;
        do {
            const bool last = at + columns >= text;
            const int to = last ? std::min(at + columns, cells) : at + columns;
            fresh.pushJoined(at, to, !last);
            ++produced;
            at = to;
        } while (at < text);
        fresh.clearJoined();
    }
    heldFrom = produced;
    endsAhead = endsAfter;
    return last;
}

void TerminalScreen::Reflow::markRow(std::int64_t source, const TerminalRow &row, int base, int count)
{
    for (; nextPlace < order.size() && order[nextPlace].first == source; ++nextPlace) {
        const Place &place = places[order[nextPlace].second];
        const bool endOfLine = place.column == Place::endOfLine && !row.wrapped;
        const int column = row.wrapped ? std::min(place.column, count) : std::min(place.column, screen.m_columns);
        marks.push_back({order[nextPlace].second, base + std::max(column, 0), endOfLine});
    }
}

void TerminalScreen::Reflow::emitLine(bool direct)
{
    // Blanks at the end of the line, coloured or not, take no row of their own: the last row
    // keeps those that fit.
    int length = textEnd(line);
    for (const Mark &mark : marks)
        if (mark.place == cursorMark)
            length = std::max(length, mark.offset + 1);
    rowStarts(line, length, columns, starts);
    const std::int64_t firstRow = produced;
    const bool beforeCursor = cursorRow < 0 && std::none_of(marks.begin(), marks.end(), [](const Mark &mark) { return mark.place == cursorMark; });
    // Rows this far from the end of what is produced cannot reach the screen, wherever the
    // cursor turns out to be: the screen shows at most `rows` rows up to it (or, with none,
    // up to the last row).
    const std::int64_t lineEnd = produced + std::int64_t(starts.size());
    std::int64_t sure = beforeCursor ? lineEnd - rows + (cursor ? 1 : 0) : 0;
    for (const Mark &mark : marks)
        if (mark.place == cursorMark)
            sure = firstRow + (std::upper_bound(starts.begin(), starts.end(), mark.offset) - starts.begin() - 1) - rows + 1;
    flushHeld(sure);
    for (std::size_t index = 0; index < starts.size(); ++index) {
        const bool last = index + 1 == starts.size();
        const int to = last ? std::max(length, std::min(int(line.cells.size()), starts[index] + columns)) : starts[index + 1];
        if ((direct || produced < sure) && held.empty()) {
            fillRow(scratch, line, starts[index], to, columns, !last);
            fresh.push(scratch);
            ++heldFrom;
        } else {
            emitRow(starts[index], to, !last);
        }
        ++produced;
    }
    moveMarks(firstRow);
    line.clear();
    marks.clear();
}

void TerminalScreen::Reflow::emitRow(int from, int to, bool wrapped)
{
    held.emplace_back();
    fillRow(held.back(), line, from, to, columns, wrapped);
}

void TerminalScreen::Reflow::moveMarks(std::int64_t firstRow)
{
    for (const Mark &mark : marks) {
        const bool isEnd = mark.place < places.size() && places[mark.place].end;
        // A range's end at a row's start stays at the end of the row before.
        const auto found = isEnd && mark.offset > 0 ? std::lower_bound(starts.begin(), starts.end(), mark.offset)
                                                    : std::upper_bound(starts.begin(), starts.end(), mark.offset);
        const int index = std::max(int(found - starts.begin()) - 1, 0);
        const int row = mark.endOfLine ? int(starts.size()) - 1 : index;
        const int column = std::min(mark.offset - starts[std::size_t(row)], columns);
        if (mark.place == topMark) {
            topRow = firstRow + index;
            continue;
        }
        if (mark.place != cursorMark) {
            placeRows[mark.place] = firstRow + row;
            places[mark.place].column = mark.endOfLine ? Place::endOfLine : column;
            continue;
        }
        cursorRow = firstRow + row;
        placedCursor = {row, std::min(column, columns - 1), 1, false};
        if (cursorWaits) {
            // It waits past the character it is on: after that one, or past the new edge.
            const std::size_t cell = std::size_t(mark.offset);
            const int width = cell < line.cells.size() && (line.cells[cell].attributes & TerminalAttribute::wide) ? 2 : 1;
            if (column + width >= columns)
                placedCursor = {row, column, width, true};
            else
                placedCursor.column = column + width;
        }
    }
}

void TerminalScreen::Reflow::flushHeld(std::int64_t before)
{
    while (!held.empty() && heldFrom < before) {
        fresh.push(held.front());
        held.pop_front();
        ++heldFrom;
    }
}

void TerminalScreen::Reflow::finish(int usedRows)
{
    const std::int64_t firstLine = screen.m_scrolledOffLines - screen.m_scrollback.size();
    const std::int64_t oldScrolledOff = screen.m_scrolledOffLines;
    // The screen starts where it did, and shows the cursor: text that grows below it scrolls
    // the screen up only once it no longer fits, and only as far as the cursor stays on the
    // screen; rows still past the bottom are let go, as when the screen gets lower. A cursor
    // on the bottom row stays there, the screen filled from the scroll-back above it, as
    // output had left it.
    const std::int64_t anchor = cursorRow >= 0 ? cursorRow : produced - 1;
    const bool atBottom = (cursor ? cursor->row : usedRows - 1) == screen.m_rows - 1;
    std::int64_t top = atBottom ? anchor - rows + 1 : topRow >= 0 ? topRow : produced;
    top = std::max({top, std::min(produced - rows, anchor), anchor - rows + 1});
    top = std::max({std::min(top, std::max(anchor, std::int64_t(0))), heldFrom, std::int64_t(0)});
    flushHeld(top);

    std::vector<TerminalRow> grid(static_cast<std::size_t>(rows));
    for (int index = 0; index < rows; ++index) {
        TerminalRow &row = grid[std::size_t(index)];
        if (!held.empty()) {
            row = std::move(held.front());
            held.pop_front();
        } else {
            row.cells.assign(std::size_t(columns), TerminalCell());
        }
    }
    screen.m_primary.rows = std::move(grid);
    screen.m_primary.top = 0;
    screen.m_scrollback = std::move(fresh);
    screen.m_scrolledOffLines = firstLine + top;

    const std::int64_t lastShown = firstLine + top + rows - 1;
    for (std::size_t index = 0; index < places.size(); ++index) {
        Place &place = places[index];
        if (placeRows[index] >= 0)
            place.line = std::min(firstLine + placeRows[index], lastShown);
        else if (place.line >= oldScrolledOff)
            place.line = std::min(screen.m_scrolledOffLines + (place.line - oldScrolledOff), lastShown);
    }
    if (cursor) {
        placedCursor.row = int(std::clamp<std::int64_t>(cursorRow - top, 0, rows - 1));
        screen.m_resizedCursor = placedCursor;
    }
}
