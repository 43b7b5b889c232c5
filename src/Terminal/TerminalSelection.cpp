/*
 * Turns pointer positions into a range of terminal text, snapped to characters, words or lines. A
 * selection keeps two ranges: the anchor, which is the unit first pointed at, and the current
 * range, worked out afresh from the anchor and the pointer on each extension. Drawing asks for the
 * range's columns line by line, and copying walks the same range over the rows still held. Cells
 * are looked up through one helper that maps an absolute line to the scroll-back or the screen and
 * does nothing for a line that is gone.
 */
#include "Terminal/TerminalSelection.h"

#include "Terminal/TerminalScreen.h"

#include <QChar>

#include <algorithm>
#include <tuple>

namespace {

// Calls `use` with the row of absolute line `line`, when the screen still holds it.
template<typename Use>
void withSelectionRow(const TerminalScreen &screen, std::int64_t line, Use use)
{
    const std::int64_t first = TerminalSelection::firstLine(screen);
    if (line < first || line >= TerminalSelection::lineAfterLast(screen))
        return;
    if (line < screen.scrolledOffLines()) {
        const TerminalRow &row = screen.scrollbackRow(int(line - first));
        use(row);
        return;
    }
    const TerminalRow &row = screen.row(int(line - screen.scrolledOffLines()));
    use(row);
}

// False at column 0 and past the row's cells, so a caller may step back one column without going
// below 0, and `endOfLine` is harmless here.
bool isWideTailAt(const TerminalRow &row, int column)
{
    return column > 0 && column < int(row.cells.size()) && row.cells[std::size_t(column)].character == TerminalCell::wideTail;
}

// Cells of one kind make up what a double-click selects: a word, a run of blanks, or one
// other character.
int selectionClassAt(const TerminalRow &row, int column)
{
    // A row may have fewer cells than the screen has columns; what lies beyond them counts as
    // blank.
    if (column >= int(row.cells.size()))
        return 0;
    const char32_t character = row.cells[std::size_t(column)].character;
    if (character == TerminalCell::blank || character == U' ')
        return 0;
    if (TerminalSelection::isWordCharacter(character))
        return 1;
    return 2;
}

// The cells [from, to) of `row` as a row of their own, combining characters with them;
// wrapped when it goes to the end of a wrapped row.
TerminalRow sliceOfRow(const TerminalRow &row, int from, int to)
{
    TerminalRow slice;
    // Taken before `to` is cut to the row's size and before the empty return, so that a slice with
    // no cells still says that its line goes on.
    slice.wrapped = row.wrapped && to >= int(row.cells.size());
    to = std::min(to, int(row.cells.size()));
    if (from >= to)
        return slice;
    slice.cells.assign(row.cells.begin() + from, row.cells.begin() + to);
    slice.extent = to - from;
    for (const TerminalRow::Combining &entry : row.combining)
        if (entry.column >= from && entry.column < to)
            slice.combining.push_back({entry.column - from, entry.characters});
    return slice;
}

} // namespace

std::int64_t TerminalSelection::firstLine(const TerminalScreen &screen)
{
    return screen.scrolledOffLines() - screen.scrollbackSize();
}

std::int64_t TerminalSelection::lineAfterLast(const TerminalScreen &screen)
{
    return screen.scrolledOffLines() + screen.rows();
}

bool TerminalSelection::isWordCharacter(char32_t character)
{
    if (character < 0x80) {
        const char ascii = char(character);
        return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9')
            || std::string_view("_-.~/:@+%#?&=").find(ascii) != std::string_view::npos;
    }
    if (character == TerminalCell::wideTail)
        return false;
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

void TerminalSelection::start(const TerminalScreen &screen, Point point, Unit unit)
{
    m_unit = unit;
    // The anchor is stored before widening; `extend` measures from the unit as it was first found.
    std::tie(m_anchorBegin, m_anchorEnd) = unitAround(screen, point);
    m_begin = m_anchorBegin;
    m_end = m_anchorEnd;
    widenOverWideCharacters(screen);
}

void TerminalSelection::extend(const TerminalScreen &screen, Point point)
{
    const auto [begin, end] = unitAround(screen, point);
    // A word anchored at 5 to 9 and dragged back to one at 0 to 3 gives 0 to 9; dragged on to 12
    // to 15 it gives 5 to 15.
    m_begin = std::min(m_anchorBegin, begin);
    m_end = std::max(m_anchorEnd, end);
    widenOverWideCharacters(screen);
}

void TerminalSelection::setPoints(const std::array<Point, 4> &points)
{
    std::tie(m_anchorBegin, m_anchorEnd, m_begin, m_end) = std::tuple(points[0], points[1], points[2], points[3]);
}

void TerminalSelection::clear()
{
    m_anchorBegin = m_anchorEnd = m_begin = m_end = Point();
}

std::pair<TerminalSelection::Point, TerminalSelection::Point> TerminalSelection::unitAround(const TerminalScreen &screen, Point point) const
{
    switch (m_unit) {
    case Unit::Character:
        return {point, point};
    case Unit::Word:
        return wordAround(screen, point);
    case Unit::Line:
        break;
    }
    return {Point{point.line, 0}, Point{point.line, endOfLine}};
}

std::pair<TerminalSelection::Point, TerminalSelection::Point> TerminalSelection::wordAround(const TerminalScreen &screen, Point point) const
{
    // Stands as the result when the line is no longer held: the one cell pointed at.
    std::pair<Point, Point> word{point, Point{point.line, point.column + 1}};
    withSelectionRow(screen, point.line, [&](const TerminalRow &row) {
        int column = point.column;
        if (isWideTailAt(row, column))
            --column;
        const int kind = selectionClassAt(row, column);
        if (kind == 0 && column >= int(row.cells.size())) {
            // Past the row's last cell: the blanks from its end to the screen's edge.
            int from = int(row.cells.size());
            // In a row of ten cells whose last two are blank, pointing at column 15 selects from 8
            // to the end of the line.
            while (from > 0 && selectionClassAt(row, from - 1) == 0)
                --from;
            word = {Point{point.line, from}, Point{point.line, endOfLine}};
            return;
        }
        int from = column;
        int to = column + 1;
        if (kind != 2) {
            // A wide tail is part of the character before it.
            const auto sameAt = [&](int at) { return at >= 0 && at < int(row.cells.size()) && (isWideTailAt(row, at) || selectionClassAt(row, at) == kind); };
            while (sameAt(from - 1))
                --from;
            while (sameAt(to))
                ++to;
            // Blanks that reach the last cell run on to the screen's edge, as when the pointer is
            // past that cell.
            if (kind == 0 && to >= int(row.cells.size()))
                to = endOfLine;
        } else if (to < int(row.cells.size()) && isWideTailAt(row, to)) {
            ++to;
        }
        word = {Point{point.line, from}, Point{point.line, to}};
    });
    return word;
}

void TerminalSelection::widenOverWideCharacters(const TerminalScreen &screen)
{
    // An end on a tail would cut its character in two. With a wide character in cells 4 and 5, a
    // begin of 5 becomes 4 and an end of 5 becomes 6.
    withSelectionRow(screen, m_begin.line, [&](const TerminalRow &row) {
        if (isWideTailAt(row, m_begin.column))
            --m_begin.column;
    });
    withSelectionRow(screen, m_end.line, [&](const TerminalRow &row) {
        if (isWideTailAt(row, m_end.column))
            ++m_end.column;
    });
}

std::pair<int, int> TerminalSelection::columnsOn(std::int64_t line, int columns) const
{
    if (isEmpty() || line < m_begin.line || line > m_end.line)
        return {0, 0};
    const int from = line == m_begin.line ? std::min(m_begin.column, columns) : 0;
    const int to = line == m_end.line ? std::min(m_end.column, columns) : columns;
    return from < to ? std::pair{from, to} : std::pair{0, 0};
}

QString TerminalSelection::text(const TerminalScreen &screen) const
{
    if (isEmpty())
        return {};
    QString text;
    // Lines that have left the scroll-back are passed over; when all have, `first` is above `last`
    // and the text is empty.
    const std::int64_t first = std::max(m_begin.line, firstLine(screen));
    const std::int64_t last = std::min(m_end.line, lineAfterLast(screen) - 1);
    for (std::int64_t line = first; line <= last; ++line) {
        // Compared with the selection's own begin, not `first`: if the begin line is gone, the
        // oldest line held is taken from column 0.
        const int from = line == m_begin.line ? m_begin.column : 0;
        const int to = line == m_end.line ? m_end.column : endOfLine;
        bool goesOn = false;
        withSelectionRow(screen, line, [&](const TerminalRow &row) {
            const TerminalRow slice = sliceOfRow(row, from, to);
            goesOn = slice.wrapped;
            text += TerminalScreen::rowText(slice);
        });
        if (line < last && !goesOn)
            text += QLatin1Char('\n');
    }
    return text;
}
