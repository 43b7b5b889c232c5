#include "Terminal/TerminalScreen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// libvterm's colour and ours have the same four bytes: its type where our kind is, then the
// red, green and blue, or the index alone with the rest left as they were. Colourful output
// converts two colours a cell, so this goes by the four bytes at once.
[[gnu::always_inline]] inline TerminalColor screenColorFrom(const VTermColor &color, bool foreground)
{
    static_assert(sizeof(VTermColor) == sizeof(TerminalColor) && std::endian::native == std::endian::little);
    if (color.type & (foreground ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG))
        return {foreground ? TerminalColor::DefaultForeground : TerminalColor::DefaultBackground};
    const auto bytes = std::bit_cast<std::uint32_t>(color);
    return std::bit_cast<TerminalColor>(VTERM_COLOR_IS_INDEXED(&color) ? (bytes & 0xff00u) | TerminalColor::Indexed
                                                                       : (bytes & 0xffffff00u) | TerminalColor::Rgb);
}

void setScreenAttribute(std::uint16_t &attributes, std::uint16_t bit, bool on)
{
    attributes = on ? std::uint16_t(attributes | bit) : std::uint16_t(attributes & ~bit);
}

// One code point onto `text`, without a string of its own for each: a row is read cell by cell.
void appendCharacter(QString &text, char32_t character)
{
    if (QChar::requiresSurrogates(character)) {
        text += QChar(QChar::highSurrogate(character));
        text += QChar(QChar::lowSurrogate(character));
    } else {
        text += QChar(char16_t(character));
    }
}

} // namespace

const VTermStateCallbacks TerminalScreen::stateCallbacks = {
    .putglyph = &TerminalScreen::onPutGlyph,
    .movecursor = &TerminalScreen::onMoveCursor,
    .scrollrect = &TerminalScreen::onScrollRect,
    .moverect = &TerminalScreen::onMoveRect,
    .erase = &TerminalScreen::onErase,
    .initpen = &TerminalScreen::onInitPen,
    .setpenattr = &TerminalScreen::onSetPenAttr,
    .settermprop = &TerminalScreen::onSetTermProp,
    .bell = &TerminalScreen::onBell,
    .resize = &TerminalScreen::onResize,
    .setlineinfo = nullptr,
};

TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLines)
    : m_rows(std::clamp(rows, 1, maxSide))
    , m_columns(std::clamp(columns, minColumns, maxSide))
    , m_scrollback(scrollbackLines)
{
    for (Grid *grid : {&m_primary, &m_alternate}) {
        grid->rows.resize(std::size_t(m_rows));
        for (TerminalRow &row : grid->rows)
            row.cells.assign(std::size_t(m_columns), TerminalCell());
    }
    m_damage.assign(std::size_t(m_rows), DamagedSpan{0, m_columns});

    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalScreen::onOutput, this);
    m_state = vterm_obtain_state(m_vterm);
    vterm_state_set_callbacks(m_state, &stateCallbacks, this);
    static const VTermParserCallbacks fallbacks = {
        .text = nullptr, .control = nullptr, .escape = nullptr, .csi = nullptr,
        .osc = &TerminalScreen::onOsc, .dcs = nullptr, .resize = nullptr,
    };
    vterm_state_set_unrecognised_fallbacks(m_state, &fallbacks, this);
    vterm_state_set_bold_highbright(m_state, 0);
    vterm_state_reset(m_state, 1);
    m_joiner.setRepeat([this](int count) { repeatLastGlyph(count); });
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vterm);
}

void TerminalScreen::setEvents(Events events)
{
    m_events = std::move(events);
}

void TerminalScreen::write(std::string_view bytes)
{
    m_joiner.feed(bytes, [this](std::string_view piece) { parse(piece); });
}

// libvterm 0.1.4 reads on past the bytes it is given when a control follows the ESC of a
// string's end ("ESC P ESC NUL \"), up to the next NUL: it is handed a copy of ours, which
// std::string ends with one, rather than the middle of the pty's buffer or the end of it.
void TerminalScreen::parse(std::string_view bytes)
{
    m_parserInput.assign(bytes);
    vterm_input_write(m_vterm, m_parserInput.data(), m_parserInput.size());
}

void TerminalScreen::resize(int rows, int columns, std::span<Place> places)
{
    rows = std::clamp(rows, 1, maxSide);
    columns = std::clamp(columns, minColumns, maxSide);
    if (rows == m_rows && columns == m_columns)
        return;
    m_resizePlaces = places;
    m_resizedCursor.reset();
    vterm_set_size(m_vterm, rows, columns);
    m_resizePlaces = {};
    // libvterm 0.1.4 keeps a scroll region set for a taller screen, and a later scroll in it
    // writes past its row table. The region goes back to the whole screen (xterm resets it on
    // a resize too; programs set theirs again when told of the new size), the cursor kept.
    static constexpr std::string_view resetScrollRegion = "\x1b" "7\x1b[r\x1b" "8";
    vterm_input_write(m_vterm, resetScrollRegion.data(), resetScrollRegion.size());
    if (m_resizedCursor)
        placeCursor(*std::exchange(m_resizedCursor, std::nullopt));
}

void TerminalScreen::placeCursor(const ResizedCursor &cursor)
{
    const std::string move = "\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.column + 1) + "H";
    vterm_input_write(m_vterm, move.data(), move.size());
    if (!cursor.waiting)
        return;
    // libvterm keeps no way to say that the cursor waits past the last character of a row
    // but writing one there: a glyph of the same width goes to it with the callbacks taken
    // away, so that the cell keeps what it shows. Setting them again resets our pen, which
    // libvterm's has not followed.
    const TerminalCell pen = m_pen;
    static constexpr std::string_view narrow = "x";
    static constexpr std::string_view wide = "\xe4\xb8\x80"; // U+4E00
    const std::string_view glyph = cursor.width == 2 ? wide : narrow;
    vterm_state_set_callbacks(m_state, nullptr, nullptr);
    vterm_input_write(m_vterm, glyph.data(), glyph.size());
    vterm_state_set_callbacks(m_state, &stateCallbacks, this);
    m_pen = pen;
    m_edge = {true, cursor.row, cursor.column + cursor.width, VTermPos{cursor.row, cursor.column}};
}

void TerminalScreen::reset()
{
    m_joiner.reset();
    m_lastGlyphLength = 0;
    m_active = &m_primary;
    m_scrollback.clear();
    m_scrolledOffLines = 0;
    m_mouseMode = 0;
    m_edge = {};
    m_reverseVideo = false;
    m_cursor = Cursor();
    m_pen = TerminalCell();
    for (Grid *grid : {&m_primary, &m_alternate})
        for (TerminalRow &row : grid->rows)
            eraseRow(row, 0, m_columns);
    vterm_state_reset(m_state, 1);
    damageAll();
}

void TerminalScreen::key(VTermKey key, int modifiers)
{
    vterm_keyboard_key(m_vterm, key, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void TerminalScreen::character(char32_t character, int modifiers)
{
    vterm_keyboard_unichar(m_vterm, character, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void TerminalScreen::startPaste()
{
    vterm_keyboard_start_paste(m_vterm);
}

void TerminalScreen::endPaste()
{
    vterm_keyboard_end_paste(m_vterm);
}

void TerminalScreen::mouseMove(int row, int column, int modifiers)
{
    vterm_mouse_move(m_vterm, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1),
                     VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void TerminalScreen::mouseButton(int button, bool pressed, int modifiers)
{
    vterm_mouse_button(m_vterm, button, pressed, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

const TerminalRow &TerminalScreen::row(int index) const
{
    return m_active->rows[ringIndex(m_active->top, index, m_rows)];
}

TerminalScreen::Cursor TerminalScreen::cursor() const
{
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    Cursor cursor = m_cursor;
    cursor.row = std::clamp(position.row, 0, m_rows - 1);
    cursor.column = std::clamp(position.col, 0, m_columns - 1);
    return cursor;
}

bool TerminalScreen::hasDamage() const
{
    if (m_anyDamage)
        return true;
    const Cursor now = cursor();
    return now.row != m_cursorAtClear.row || now.column != m_cursorAtClear.col;
}

bool TerminalScreen::isDamaged(int row) const
{
    const std::pair<int, int> columns = damagedColumns(row);
    return columns.first < columns.second;
}

std::pair<int, int> TerminalScreen::damagedColumns(int row) const
{
    if (m_allDamaged)
        return {0, m_columns};
    DamagedSpan span = m_damage[std::size_t(row)];
    const Cursor now = cursor();
    if (now.row != m_cursorAtClear.row || now.column != m_cursorAtClear.col) {
        const auto addCursorAt = [&](int cursorRow, int column) {
            if (cursorRow != row)
                return;
            span.first = std::min(span.first, column);
            span.end = std::max(span.end, column + 2);
        };
        addCursorAt(now.row, now.column);
        addCursorAt(m_cursorAtClear.row, m_cursorAtClear.col);
    }
    span.end = std::min(span.end, m_columns);
    if (span.first >= span.end)
        return {0, 0};
    return {span.first, span.end};
}

void TerminalScreen::clearDamage()
{
    std::fill(m_damage.begin(), m_damage.end(), DamagedSpan());
    m_allDamaged = false;
    m_anyDamage = false;
    const Cursor now = cursor();
    m_cursorAtClear = {now.row, now.column};
}

void TerminalScreen::damageAll()
{
    m_allDamaged = true;
    m_anyDamage = true;
}

TerminalCell TerminalScreen::blankCell() const
{
    TerminalCell cell;
    cell.background = m_pen.background;
    return cell;
}

QString TerminalScreen::rowText(const TerminalRow &row)
{
    QString text;
    text.reserve(qsizetype(row.cells.size()));
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
        const TerminalCell &cell = row.cells[column];
        if (cell.character == TerminalCell::wideTail || (cell.attributes & TerminalAttribute::edgePadding))
            continue;
        if (cell.character == TerminalCell::blank) {
            text += QLatin1Char(' ');
            continue;
        }
        appendCharacter(text, cell.character);
        if (cell.attributes & TerminalAttribute::combined)
            if (const std::u32string *marks = row.combiningAt(int(column)))
                for (const char32_t mark : *marks)
                    appendCharacter(text, mark);
    }
    qsizetype end = text.size();
    // A wrapped row's blanks at its end are inside its line.
    while (!row.wrapped && end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

QString TerminalScreen::text() const
{
    QStringList lines;
    lines.reserve(m_rows);
    for (int index = 0; index < m_rows; ++index)
        lines << rowText(row(index));
    return lines.join(QLatin1Char('\n'));
}

// ---- What libvterm's state layer reports

int TerminalScreen::onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    // Called for every character: a single narrow one on a row without combining characters
    // is written here, with no call and few registers; anything else takes `putGlyph`.
    auto *screen = static_cast<TerminalScreen *>(user);
    const std::uint32_t *characters = info->chars;
    const int row = pos.row;
    const int column = pos.col;
    if (unsigned(row) >= unsigned(screen->m_rows) || unsigned(column) >= unsigned(screen->m_columns) || !characters || !characters[0])
        return 1;
    TerminalRow &target = screen->rowAt(row);
    // A tail call, so that the common case saves no registers. Glyphs at either edge of a row
    // go there too, to follow soft wraps.
    if (info->width != 1 || characters[1] != 0 || !target.combining.empty()
        || unsigned(column - 1) >= unsigned(std::max(screen->m_columns - 3, 0))) [[unlikely]]
        return screen->putGlyph(characters, info->width, target, row, column);
    const char32_t character = characters[0];
    screen->m_lastGlyph[0] = character;
    screen->m_lastGlyphLength = 1;
    TerminalCell *cell = target.cells.data() + column;
    *cell = screen->m_pen;
    cell->character = character;
    if (target.extent <= column)
        target.extent = column + 1;
    screen->damageColumns(row, column, column + 1);
    return 1;
}

int TerminalScreen::putGlyph(const std::uint32_t *characters, int width, TerminalRow &target, int row, int column)
{
    // libvterm 0.1.4 gives some control characters a width of -1 and the next glyph a
    // column of -1; positions are checked by the caller rather than trusted.
    if (column == 0 && m_edge.pending)
        noteSoftWrap(row, width);
    if (width >= 1) {
        m_lastGlyphLength = 0;
        for (int i = 0; characters[i] && i < int(m_lastGlyph.size()); ++i)
            m_lastGlyph[std::size_t(m_lastGlyphLength++)] = char32_t(characters[i]);
    }
    TerminalCell *cell = target.cells.data() + column;
    *cell = m_pen;
    cell->character = characters[0];
    const bool wide = width == 2 && column + 1 < m_columns;
    target.dropCombining(column, column + (wide ? 2 : 1));
    if (characters[1]) {
        std::u32string marks;
        for (int i = 1; characters[i] && i < 16; ++i)
            marks += char32_t(characters[i]);
        target.combining.push_back({column, std::move(marks)});
        cell->attributes |= TerminalAttribute::combined;
    }
    if (wide) {
        cell->attributes |= TerminalAttribute::wide;
        cell[1] = m_pen;
        cell[1].character = TerminalCell::wideTail;
    }
    target.extent = std::max(target.extent, column + (wide ? 2 : 1));
    damageColumns(row, column, column + (wide ? 2 : 1));
    noteEdgeGlyph(row, column, wide ? 2 : 1);
    return 1;
}

void TerminalScreen::noteEdgeGlyph(int row, int column, int width)
{
    // One cell short of the edge counts as well: a wide glyph after it does not fit and goes
    // to the next row, the last cell left blank.
    const int end = column + width;
    if (end < m_columns - 1) {
        m_edge.pending = false;
        return;
    }
    m_edge = {true, row, end, VTermPos{row, end >= m_columns ? column : end}};
}

void TerminalScreen::noteSoftWrap(int row, int width)
{
    m_edge.pending = false;
    if (m_edge.row != row - 1 || !(m_edge.end == m_columns || (m_edge.end == m_columns - 1 && width == 2)))
        return;
    TerminalRow &wrapped = rowAt(row - 1);
    wrapped.wrapped = true;
    wrapped.extent = m_columns;
    if (m_edge.end < m_columns) {
        // The cell a wide glyph did not fit in is no part of the line, whatever it held.
        wrapped.cells[std::size_t(m_columns - 1)] = TerminalCell();
        wrapped.cells[std::size_t(m_columns - 1)].attributes = TerminalAttribute::edgePadding;
        wrapped.dropCombining(m_columns - 1, m_columns);
        damageColumns(row - 1, m_columns - 1, m_columns);
    }
}

// Rows [top, bottom) moved up by `upward` (down when negative): the row of a glyph at the
// edge goes with them, or is gone.
void TerminalScreen::shiftEdgeGlyph(int top, int bottom, int upward)
{
    if (!m_edge.pending || m_edge.row < top || m_edge.row >= bottom)
        return;
    m_edge.row -= upward;
    if (m_edge.row < top || m_edge.row >= bottom)
        m_edge.pending = false;
}

int TerminalScreen::onMoveCursor(VTermPos pos, VTermPos, int, void *user)
{
    // Any move but to where the glyph at the edge left the cursor ends its row's line there.
    auto *screen = static_cast<TerminalScreen *>(user);
    if (pos.row != screen->m_edge.cursor.row || pos.col != screen->m_edge.cursor.col)
        screen->m_edge.pending = false;
    return 1;
}

void TerminalScreen::repeatLastGlyph(int count)
{
    if (m_lastGlyphLength == 0)
        return;
    // More than a screenful only scrolls the same character by.
    const int times = std::clamp(count, 1, m_rows * m_columns);
    const std::string glyph = QString::fromUcs4(m_lastGlyph.data(), m_lastGlyphLength).toStdString();
    std::string repeated;
    repeated.reserve(glyph.size() * std::size_t(times));
    for (int i = 0; i < times; ++i)
        repeated += glyph;
    vterm_input_write(m_vterm, repeated.data(), repeated.size());
}

int TerminalScreen::onScrollRect(VTermRect rect, int downward, int rightward, void *user)
{
    // Sideways scrolls are left to libvterm, which turns them into moves and erases.
    if (rightward != 0)
        return 0;
    return static_cast<TerminalScreen *>(user)->scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward);
}

bool TerminalScreen::scrollRect(int top, int bottom, int left, int right, int downward)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    if (left > 0 || right < m_columns)
        return false;
    if (top >= bottom || downward == 0)
        return true;
    const int height = bottom - top;
    const int distance = std::min(std::abs(downward), height);
    if (top == 0 && bottom == m_rows && downward > 0) {
        // The whole screen moves up: the top rows go to the scroll-back and come back blank
        // at the bottom, all by turning the ring.
        for (int i = 0; i < distance; ++i) {
            TerminalRow &leaving = rowAt(0);
            if (m_active == &m_primary)
                pushToScrollback(leaving);
            eraseRow(leaving, 0, m_columns);
            m_active->top = (m_active->top + 1) % m_rows;
        }
        shiftEdgeGlyph(0, m_rows, distance);
        damageAll();
        return true;
    }
    scrollRows(top, bottom, downward > 0 ? distance : -distance);
    return true;
}

// Rows [top, bottom) move by `downward` (up when positive) by swapping rows, not cells; the
// rows left behind are blanked.
void TerminalScreen::scrollRows(int top, int bottom, int downward)
{
    shiftEdgeGlyph(top, bottom, downward);
    const int distance = std::abs(downward);
    if (downward > 0) {
        for (int index = top; index + distance < bottom; ++index)
            std::swap(rowAt(index), rowAt(index + distance));
        eraseRect(bottom - distance, bottom, 0, m_columns);
    } else {
        for (int index = bottom - 1; index - distance >= top; --index)
            std::swap(rowAt(index), rowAt(index - distance));
        eraseRect(top, top + distance, 0, m_columns);
    }
    for (int index = top; index < bottom; ++index)
        damageRow(index);
}

int TerminalScreen::onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    static_cast<TerminalScreen *>(user)->moveRect(dest.start_row, dest.start_col, src.start_row, src.end_row, src.start_col, src.end_col);
    return 1;
}

void TerminalScreen::moveRect(int destTop, int destLeft, int srcTop, int srcBottom, int srcLeft, int srcRight)
{
    const int height = srcBottom - srcTop;
    const int width = srcRight - srcLeft;
    if (height <= 0 || width <= 0 || srcTop < 0 || destTop < 0 || srcLeft < 0 || destLeft < 0
        || srcBottom > m_rows || destTop + height > m_rows || srcRight > m_columns || destLeft + width > m_columns)
        return;
    const auto moveOne = [&](int offset) {
        const TerminalRow &source = rowAt(srcTop + offset);
        TerminalRow &dest = rowAt(destTop + offset);
        std::vector<TerminalRow::Combining> moving;
        for (const TerminalRow::Combining &entry : source.combining)
            if (entry.column >= srcLeft && entry.column < srcRight)
                moving.push_back({entry.column - srcLeft + destLeft, entry.characters});
        std::memmove(dest.cells.data() + destLeft, source.cells.data() + srcLeft, std::size_t(width) * sizeof(TerminalCell));
        dest.extent = std::max(dest.extent, destLeft + width);
        dest.dropCombining(destLeft, destLeft + width);
        dest.combining.insert(dest.combining.end(), moving.begin(), moving.end());
        damageColumns(destTop + offset, destLeft, destLeft + width);
    };
    if (destTop <= srcTop)
        for (int offset = 0; offset < height; ++offset)
            moveOne(offset);
    else
        for (int offset = height - 1; offset >= 0; --offset)
            moveOne(offset);
}

int TerminalScreen::onErase(VTermRect rect, int, void *user)
{
    static_cast<TerminalScreen *>(user)->eraseRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
    return 1;
}

void TerminalScreen::eraseRect(int top, int bottom, int left, int right)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    left = std::max(left, 0);
    right = std::min(right, m_columns);
    if (left >= right)
        return;
    for (int index = top; index < bottom; ++index) {
        eraseRow(rowAt(index), left, right);
        damageColumns(index, left, right);
    }
}

void TerminalScreen::eraseRow(TerminalRow &row, int left, int right)
{
    right = std::min(right, int(row.cells.size()));
    if (left >= right)
        return;
    if (right == int(row.cells.size()))
        row.wrapped = false;
    const TerminalCell blank = blankCell();
    if (blank == TerminalCell()) {
        const int end = std::min(right, row.extent);
        if (left < end)
            std::fill(row.cells.begin() + left, row.cells.begin() + end, blank);
        if (right >= row.extent)
            row.extent = std::min(row.extent, left);
    } else {
        std::fill(row.cells.begin() + left, row.cells.begin() + right, blank);
        row.extent = std::max(row.extent, right);
    }
    row.dropCombining(left, right);
}

void TerminalScreen::pushToScrollback(const TerminalRow &row)
{
    ++m_scrolledOffLines;
    m_scrollback.push(row);
}

int TerminalScreen::onInitPen(void *user)
{
    static_cast<TerminalScreen *>(user)->m_pen = TerminalCell();
    return 1;
}

int TerminalScreen::onSetPenAttr(VTermAttr attr, VTermValue *value, void *user)
{
    // Colours first and without a call: colourful output sets two for every cell.
    auto *screen = static_cast<TerminalScreen *>(user);
    if (attr == VTERM_ATTR_FOREGROUND)
        screen->m_pen.foreground = screenColorFrom(value->color, true);
    else if (attr == VTERM_ATTR_BACKGROUND)
        screen->m_pen.background = screenColorFrom(value->color, false);
    else
        screen->setPenAttribute(attr, *value);
    return 1;
}

void TerminalScreen::setPenAttribute(int attribute, const VTermValue &value)
{
    std::uint16_t &bits = m_pen.attributes;
    switch (attribute) {
    case VTERM_ATTR_BOLD:
        setScreenAttribute(bits, TerminalAttribute::bold, value.boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        setScreenAttribute(bits, TerminalAttribute::underline, value.number == VTERM_UNDERLINE_SINGLE || value.number == VTERM_UNDERLINE_CURLY);
        setScreenAttribute(bits, TerminalAttribute::doubleUnderline, value.number == VTERM_UNDERLINE_DOUBLE);
        break;
    case VTERM_ATTR_ITALIC:
        setScreenAttribute(bits, TerminalAttribute::italic, value.boolean);
        break;
    case VTERM_ATTR_BLINK:
        setScreenAttribute(bits, TerminalAttribute::blink, value.boolean);
        break;
    case VTERM_ATTR_REVERSE:
        setScreenAttribute(bits, TerminalAttribute::reverse, value.boolean);
        break;
    case VTERM_ATTR_STRIKE:
        setScreenAttribute(bits, TerminalAttribute::strike, value.boolean);
        break;
    default:
        break;
    }
}

int TerminalScreen::onSetTermProp(VTermProp prop, VTermValue *value, void *user)
{
    static_cast<TerminalScreen *>(user)->setProperty(prop, *value);
    return 1;
}

void TerminalScreen::setProperty(int property, const VTermValue &value)
{
    switch (property) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursor.visible = value.boolean;
        damageRow(cursor().row);
        break;
    case VTERM_PROP_CURSORSHAPE:
        m_cursor.shape = value.number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::Underline
            : value.number == VTERM_PROP_CURSORSHAPE_BAR_LEFT            ? CursorShape::Bar
                                                                         : CursorShape::Block;
        damageRow(cursor().row);
        break;
    case VTERM_PROP_ALTSCREEN: {
        Grid *wanted = value.boolean ? &m_alternate : &m_primary;
        if (wanted == m_active)
            break;
        m_active = wanted;
        if (wanted == &m_alternate)
            for (TerminalRow &row : m_alternate.rows)
                eraseRow(row, 0, m_columns);
        damageAll();
        break;
    }
    case VTERM_PROP_MOUSE:
        m_mouseMode = value.number;
        break;
    case VTERM_PROP_REVERSE:
        m_reverseVideo = value.boolean;
        damageAll();
        break;
    case VTERM_PROP_TITLE:
        if (m_events.title && value.string)
            m_events.title(QString::fromUtf8(value.string));
        break;
    default:
        break;
    }
}

int TerminalScreen::onBell(void *user)
{
    auto *screen = static_cast<TerminalScreen *>(user);
    if (screen->m_events.bell)
        screen->m_events.bell();
    return 1;
}

int TerminalScreen::onOsc(const char *command, std::size_t length, void *user)
{
    auto *screen = static_cast<TerminalScreen *>(user);
    const std::string_view text(command, length);
    if (!text.starts_with("7;"))
        return 0;
    if (screen->m_events.workingDirectory)
        screen->m_events.workingDirectory(QString::fromUtf8(text.data() + 2, qsizetype(text.size() - 2)));
    return 1;
}

void TerminalScreen::onOutput(const char *bytes, std::size_t length, void *user)
{
    auto *screen = static_cast<TerminalScreen *>(user);
    if (screen->m_events.output)
        screen->m_events.output(std::string_view(bytes, length));
}

int TerminalScreen::onResize(int rows, int columns, VTermPos *delta, void *user)
{
    auto *screen = static_cast<TerminalScreen *>(user);
    int cursorDelta = 0;
    screen->resizeGrids(rows, columns, cursorDelta);
    if (delta)
        delta->row += cursorDelta;
    return 1;
}

void TerminalScreen::resizeGrids(int rows, int columns, int &cursorDelta)
{
    // Fewer rows: the rows above the cursor that no longer fit leave at the top (into the
    // scroll-back on the main screen), the rest at the bottom.
    const int dropFromTop = std::clamp(cursor().row - rows + 1, 0, m_rows);
    const bool onPrimary = m_active == &m_primary;
    if (columns != m_columns) {
        reflowPrimary(rows, columns);
        resizeGrid(m_alternate, rows, columns, onPrimary ? 0 : dropFromTop, false);
        cursorDelta = onPrimary ? 0 : -dropFromTop;
    } else {
        // libvterm forgets that the cursor waits past the edge when the rows it is on move.
        if (dropFromTop > 0 && cursorWaitsPastEdge())
            m_resizedCursor = ResizedCursor{cursor().row - dropFromTop, m_edge.cursor.col, m_edge.end - m_edge.cursor.col, true};
        Grid *other = onPrimary ? &m_alternate : &m_primary;
        resizeGrid(*m_active, rows, columns, dropFromTop, onPrimary);
        resizeGrid(*other, rows, columns, 0, false);
        cursorDelta = -dropFromTop;
        shiftEdgeGlyph(0, m_rows, dropFromTop);
    }
    m_rows = rows;
    m_columns = columns;
    m_damage.assign(std::size_t(rows), DamagedSpan{0, columns});
    damageAll();
}

void TerminalScreen::resizeGrid(Grid &grid, int rows, int columns, int dropFromTop, bool keepDropped)
{
    std::rotate(grid.rows.begin(), grid.rows.begin() + grid.top, grid.rows.end());
    grid.top = 0;
    if (keepDropped)
        for (int index = 0; index < dropFromTop; ++index)
            pushToScrollback(grid.rows[std::size_t(index)]);
    grid.rows.erase(grid.rows.begin(), grid.rows.begin() + dropFromTop);
    grid.rows.resize(std::size_t(rows));
    for (TerminalRow &row : grid.rows) {
        row.cells.resize(std::size_t(columns), TerminalCell());
        row.extent = std::min(row.extent, columns);
        row.dropCombining(columns, m_columns);
    }
}
