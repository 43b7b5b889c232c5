#pragma once

#include <QString>

#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <utility>

class TerminalScreen;
struct TerminalRow;

// What the user selected in a terminal, by characters, words or whole lines. Its ends are
// absolute line numbers (the screen's row 0 is line `scrolledOffLines()`, the scroll-back's
// row 0 that less `scrollBackSize()`), so that output scrolling the screen does not move it:
// it stays on the text it was made on until that text leaves the scroll-back.
class TerminalSelection {
public:
    enum class Unit { Character, Word, Line };

    // A place on a line: for characters a boundary between cells (0 before the first), for
    // words and lines the cell pointed at.
    struct Point {
        std::int64_t line = 0;
        int column = 0;

        auto operator<=>(const Point &) const = default;
    };

    static constexpr int endOfLine = std::numeric_limits<int>::max();

    // The first absolute line the screen still holds, and the row of any held line.
    static std::int64_t firstLine(const TerminalScreen &screen);
    static std::int64_t lineAfterLast(const TerminalScreen &screen);

    void start(const TerminalScreen &screen, Point point, Unit unit);
    // To where the pointer is now, from where the selection started (a drag, a Shift+click).
    void extend(const TerminalScreen &screen, Point point);
    void clear();
    // Where it starts and ends, with where the drag or click that made it began: what a resize
    // of the screen moves along with the text (the ends of ranges second and fourth).
    std::array<Point, 4> points() const { return {m_anchorBegin, m_anchorEnd, m_begin, m_end}; }
    void setPoints(const std::array<Point, 4> &points);

    bool isEmpty() const { return !(m_begin < m_end); }
    Unit unit() const { return m_unit; }
    // The selection's ends, the end just past its last cell.
    Point begin() const { return m_begin; }
    Point end() const { return m_end; }
    // The columns [first, second) of `line` in the selection; empty when none are.
    std::pair<int, int> columnsOn(std::int64_t line, int columns) const;
    // The selected text: a line's trailing blanks dropped, lines joined with "\n" (rows the
    // terminal wrapped, without), each wide character once, combining characters after their
    // base.
    QString text(const TerminalScreen &screen) const;

    // Whether `character` belongs to a word for double-click: letters, digits, marks, and the
    // punctuation of paths, URLs and options.
    static bool isWordCharacter(char32_t character);

private:
    std::pair<Point, Point> unitAround(const TerminalScreen &screen, Point point) const;
    std::pair<Point, Point> wordAround(const TerminalScreen &screen, Point point) const;
    void widenOverWideCharacters(const TerminalScreen &screen);

    Unit m_unit = Unit::Character;
    Point m_anchorBegin;
    Point m_anchorEnd;
    Point m_begin;
    Point m_end;
};
