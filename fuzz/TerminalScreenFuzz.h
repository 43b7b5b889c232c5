#pragma once

// One fuzzing input through what reads a terminal's output: the string joiner in front of
// libvterm, libvterm's parser and state layer, and the screen model under them. The first bytes
// choose the screen's size, where the output is cut into pieces and a resize halfway; the rest
// is the output. The libFuzzer target and the short run with the tests call the same function.

#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalScrollback.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

inline void terminalScreenFuzzCheck(const TerminalScreen &screen)
{
    const TerminalScreen::Cursor cursor = screen.cursor();
    if (cursor.row < 0 || cursor.row >= screen.rows() || cursor.column < 0 || cursor.column >= screen.columns())
        __builtin_trap();
    for (int row = 0; row < screen.rows(); ++row)
        if (screen.row(row).cells.size() != std::size_t(screen.columns()))
            __builtin_trap();
}

inline int terminalScreenFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int rows = data[0] % 48;          // 0 asks for the smallest screen there is
    const int columns = data[1] % 160;
    const std::size_t piece = 1 + data[2] % 64;
    const bool resizeHalfway = data[3] & 1;
    const std::string_view output(reinterpret_cast<const char *>(data + 4), size - 4);

    TerminalScreen screen(rows, columns, 50);
    std::string answers;
    TerminalScreen::Events events;
    events.output = [&answers](std::string_view bytes) { answers.append(bytes.substr(0, 1024)); };
    screen.setEvents(std::move(events));
    for (std::size_t offset = 0; offset < output.size(); offset += piece) {
        screen.write(output.substr(offset, piece));
        if (resizeHalfway && offset <= output.size() / 2 && offset + piece > output.size() / 2) {
            screen.resize(columns % 7, rows % 5);
            terminalScreenFuzzCheck(screen);
            screen.resize(rows + 3, columns + 5);
        }
    }
    terminalScreenFuzzCheck(screen);
    // The text of every row can be taken, and so can the scroll-back. A row read back from the
    // scroll-back and stored again reads back the same.
    const QString text = screen.text();
    TerminalScrollback again(1);
    for (int index = 0; index < screen.scrollbackSize(); ++index) {
        const TerminalRow &row = screen.scrollbackRow(index);
        (void)TerminalScreen::rowText(row);
        again.push(row);
        const TerminalRow &reread = again.row(0);
        if (reread.cells != row.cells || reread.combining != row.combining || reread.wrapped != row.wrapped)
            __builtin_trap();
    }
    if (text.count(QLatin1Char('\n')) != screen.rows() - 1)
        __builtin_trap();
    return 0;
}
