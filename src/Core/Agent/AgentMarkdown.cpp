/*
 * Reads Markdown text into a tree of preview nodes, and reads a growing text again without
 * starting over. The text is split into lines, and a cursor walks them: the kind of block is
 * chosen from the line at the cursor, and the reader for that kind moves the cursor past what it
 * takes. Quotes and list items gather their inner lines, stripped of marks or indent, and send
 * them through the same process one level deeper, up to a depth limit. Between calls the last
 * text, its top-level nodes and their start offsets are kept, and these must stay in step.
 */
#include "Core/Agent/AgentMarkdown.h"

#include "Core/Agent/AgentCharacters.h"

#include <algorithm>
#include <climits>

namespace {

QString trimmed(const QString &text) { return AgentCharacters::trimmed(text); }

bool markdownStartsWithMarks(const QString &text, QStringView marks)
{
    // A blank followed by a combining mark forms one character with it and is then no separator,
    // which the boundary test rules out.
    return text.startsWith(marks) && AgentCharacters::isBoundary(text, marks.size());
}

// Width of the leading blanks and tabs, a blank counting 1 and a tab 4.
int markdownIndentWidth(const QString &line)
{
    int width = 0;
    for (const QChar unit : line) {
        if (unit == u' ')
            width += 1;
        else if (unit == u'\t')
            width += 4;
        else
            break;
    }
    return width;
}

// The number of leading blank and tab characters, each counting one.
qsizetype markdownIndentCount(const QString &line)
{
    // Unlike the width above, a tab is 1 here and not 4.
    qsizetype count = 0;
    while (count < line.size() && (line[count] == u' ' || line[count] == u'\t'))
        ++count;
    return count;
}

// A continuation line without the indent of its item. Only blanks and tabs ever go: a line
// led by a tab loses that one tab, any other up to `limit` blanks.
QString markdownWithoutIndent(const QString &line, int limit)
{
    if (line.startsWith(u'\t'))
        return line.mid(1);
    // With a limit of 2, four leading blanks become two, so deeper nesting survives for the next
    // level.
    qsizetype blanks = 0;
    while (blanks < limit && blanks < line.size() && line[blanks] == u' ')
        ++blanks;
    return line.mid(blanks);
}

} // namespace

// The block readers: each reads the block at the cursor and moves it past what it consumed.
class AgentMarkdown::Blocks {
public:
    // The lines are held by reference, so the list must outlive this object.
    Blocks(const QStringList &lines, int depth) : m_lines(lines), m_depth(depth) {}

    // `startLines` may be null; otherwise it receives the line index of each node's start, one
    // entry per node.
    QList<PreviewNode> read(QList<qsizetype> *startLines);

private:
    PreviewNode code(const QString &fence, const QString &opening, qsizetype &cursor) const;
    PreviewNode quote(qsizetype &cursor) const;
    PreviewNode list(qsizetype &cursor) const;
    std::optional<PreviewNode> table(qsizetype &cursor) const;
    PreviewNode paragraph(qsizetype &cursor) const;
    bool endsParagraph(const QString &line) const;

    const QStringList &m_lines;
    const int m_depth;
};

// Longer marks stand before the shorter ones they begin with, so a search from the front meets
// "***" before "**" and "**" before "*".
const std::array<AgentMarkdown::Emphasis, 6> AgentMarkdown::emphasis = {{
    {u"***", true, true, false},
    {u"**", true, false, false},
    {u"__", true, false, false},
    {u"~~", false, false, true},
    {u"*", false, true, false},
    {u"_", false, true, false},
}};

QList<PreviewNode> AgentMarkdown::blocks(const QStringList &lines, int depth)
{
    return Blocks(lines, depth).read(nullptr);
}

QList<PreviewNode> AgentMarkdown::Blocks::read(QList<qsizetype> *startLines)
{
    QList<PreviewNode> nodes;
    // Beyond the limit the remaining lines become one paragraph, which ends the recursion through
    // quotes and lists however deeply the input nests.
    if (m_depth > maximumDepth) {
        const QString text = m_lines.join(u'\n').trimmed();
        if (!text.isEmpty())
            nodes.append(PreviewNode::paragraph(spans(text, 0), -1));
        if (startLines && !nodes.isEmpty())
            startLines->append(0);
        return nodes;
    }
    qsizetype cursor = 0;
    while (cursor < m_lines.size()) {
        const QString &line = m_lines[cursor];
        const QString trimmedLine = trimmed(line);
        if (trimmedLine.isEmpty()) {
            ++cursor;
            continue;
        }
        // Noted before a reader runs, because the reader moves the cursor.
        if (startLines)
            startLines->append(cursor);
        // The order settles lines that fit several kinds: "- a | b" above a table separator is a
        // list item, since lists are asked before tables. A paragraph takes whatever is left.
        if (const auto fence = fenceMarker(trimmedLine)) {
            nodes.append(code(*fence, trimmedLine, cursor));
        } else if (const auto title = heading(trimmedLine)) {
            nodes.append(PreviewNode::heading(title->level, spans(title->text, 0), -1));
            ++cursor;
        } else if (isRule(trimmedLine)) {
            nodes.append(PreviewNode::rule(-1));
            ++cursor;
        } else if (trimmedLine.startsWith(u'>')) {
            nodes.append(quote(cursor));
        } else if (listMarker(line)) {
            nodes.append(list(cursor));
        } else if (auto found = table(cursor)) {
            nodes.append(std::move(*found));
        } else {
            nodes.append(paragraph(cursor));
        }
    }
    return nodes;
}

PreviewNode AgentMarkdown::Blocks::code(const QString &fence, const QString &opening, qsizetype &cursor) const
{
    const QString language = trimmed(opening.mid(fence.size()));
    QStringList body;
    ++cursor;
    // Without a closing fence the code runs to the last line, as happens while a reply is still
    // arriving. The closing line is consumed but not stored, and body lines keep their blanks.
    while (cursor < m_lines.size()) {
        const QString &line = m_lines[cursor++];
        if (trimmed(line).startsWith(fence))
            break;
        body.append(line);
    }
    return PreviewNode::code(body.join(u'\n'), language.isEmpty() ? std::nullopt : std::optional(language), -1);
}

PreviewNode AgentMarkdown::Blocks::quote(qsizetype &cursor) const
{
    QStringList quoted;
    while (cursor < m_lines.size()) {
        const QString line = trimmed(m_lines[cursor]);
        if (!line.startsWith(u'>'))
            break;
        // One ">" and at most one blank go, so "> > a" leaves "> a", which the next level reads as
        // a quote within the quote. A line without ">" ends the quote.
        quoted.append(line.mid(line.startsWith(u"> ") ? 2 : 1));
        ++cursor;
    }
    return PreviewNode::quote(AgentMarkdown::blocks(quoted, m_depth + 1), -1);
}

PreviewNode AgentMarkdown::Blocks::list(qsizetype &cursor) const
{
    // The caller must have found a marker on this line, as the result is used unchecked. The same
    // line then passes the tests below, so at least one line is consumed.
    const Marker first = *listMarker(m_lines[cursor]);
    PreviewList content;
    content.isOrdered = first.isOrdered;
    // Numbers are read as 64 bits: 3000000000 becomes 2147483647 here instead of wrapping round.
    content.start = int(std::clamp<qint64>(first.number, INT_MIN, INT_MAX));
    const int base = first.indent;
    const qsizetype count = m_lines.size();
    while (cursor < count) {
        if (trimmed(m_lines[cursor]).isEmpty()) {
            // A blank line stays inside the list only if the very next line is a marker indented
            // at least as far as the first. Two blank lines in a row therefore end it.
            const auto next = cursor + 1 < count ? listMarker(m_lines[cursor + 1]) : std::nullopt;
            if (!next || next->indent < base)
                break;
            ++cursor;
            continue;
        }
        const auto marker = listMarker(m_lines[cursor]);
        // Another indent or a change between bullets and numbers ends this list; the caller's loop
        // then reads that line as a new block.
        if (!marker || marker->indent != base || marker->isOrdered != first.isOrdered)
            break;
        ++cursor;
        QStringList childLines;
        while (cursor < count) {
            const QString &line = m_lines[cursor];
            if (!trimmed(line).isEmpty()) {
                const int width = markdownIndentWidth(line);
                if (width <= base)
                    break;
                // With a base of 0, "  - b" becomes "- b" and is read as a nested list, while a
                // line indented by 4 keeps 2 of its blanks.
                childLines.append(markdownWithoutIndent(line, std::min(width, base + 2)));
                ++cursor;
                continue;
            }
            // A blank line belongs to the item only if a more deeply indented line follows.
            // Otherwise the cursor stays on it and the outer loop decides whether the list goes
            // on.
            if (cursor + 1 >= count || markdownIndentCount(m_lines[cursor + 1]) <= base)
                break;
            childLines.append(QString());
            ++cursor;
        }
        PreviewListItem item;
        item.spans = spans(marker->content, 0);
        item.checked = marker->checked;
        if (!childLines.isEmpty())
            item.children = AgentMarkdown::blocks(childLines, m_depth + 1);
        content.items.append(std::move(item));
    }
    return PreviewNode::list(std::move(content), -1);
}

std::optional<PreviewNode> AgentMarkdown::Blocks::table(qsizetype &cursor) const
{
    const QString header = trimmed(m_lines[cursor]);
    // Each refusal comes before the cursor is moved, so the caller can go on to read the same line
    // as a paragraph.
    if (!header.contains(u'|') || cursor + 1 >= m_lines.size())
        return std::nullopt;
    const QString separator = trimmed(m_lines[cursor + 1]);
    const bool onlySeparatorMarks = std::all_of(separator.begin(), separator.end(), [](QChar unit) {
        return unit == u'|' || unit == u'-' || unit == u':' || unit == u' ';
    });
    // The marks test also holds for an empty line, so a dash and a bar are required besides:
    // "|---|:--|" passes, "---" does not.
    if (!separator.contains(u'-') || !separator.contains(u'|') || !onlySeparatorMarks)
        return std::nullopt;
    const auto cellSpans = [](const QString &line) {
        QList<PreviewTable::Cell> row;
        for (const QString &cell : cells(line))
            row.append(spans(cell, 0));
        return row;
    };
    PreviewTable content;
    content.headers = cellSpans(header);
    cursor += 2;
    while (cursor < m_lines.size()) {
        const QString row = trimmed(m_lines[cursor]);
        // Rows run until a line without a bar, a blank one included. Their number of cells is not
        // compared with the header's.
        if (!row.contains(u'|'))
            break;
        content.rows.append(cellSpans(row));
        ++cursor;
    }
    return PreviewNode::table(std::move(content), -1);
}

bool AgentMarkdown::Blocks::endsParagraph(const QString &line) const
{
    const QString trimmedLine = trimmed(line);
    // A table is not asked for, so a header line directly below paragraph text joins that
    // paragraph. listMarker gets the untrimmed line because it measures the indent.
    return trimmedLine.isEmpty() || fenceMarker(trimmedLine) || heading(trimmedLine) || isRule(trimmedLine)
        || trimmedLine.startsWith(u'>') || listMarker(line);
}

PreviewNode AgentMarkdown::Blocks::paragraph(qsizetype &cursor) const
{
    // The first line is taken untested, which guarantees that the caller's loop advances. Further
    // lines are joined with a blank, so a single line break does not show.
    QStringList taken{trimmed(m_lines[cursor++])};
    while (cursor < m_lines.size() && !endsParagraph(m_lines[cursor]))
        taken.append(trimmed(m_lines[cursor++]));
    return PreviewNode::paragraph(spans(taken.size() == 1 ? taken[0] : taken.join(u' '), 0), -1);
}

std::optional<QString> AgentMarkdown::fenceMarker(const QString &trimmed)
{
    for (const QStringView fence : {QStringView(u"```"), QStringView(u"~~~")}) {
        if (trimmed.startsWith(fence))
            return fence.toString();
    }
    return std::nullopt;
}

std::optional<AgentMarkdown::Heading> AgentMarkdown::heading(const QString &trimmed)
{
    qsizetype marks = 0;
    while (marks < trimmed.size() && trimmed[marks] == u'#')
        ++marks;
    // Seven marks make no heading. "## Plan" gives level 2 and "Plan", "#tag" fails for want of a
    // blank, and "##" alone is a heading with empty text.
    if (marks < 1 || marks > 6 || !AgentCharacters::isBoundary(trimmed, marks))
        return std::nullopt;
    const QString rest = trimmed.mid(marks);
    if (!rest.isEmpty() && !markdownStartsWithMarks(rest, u" "))
        return std::nullopt;
    return Heading{int(marks), AgentCharacters::trimmed(rest)};
}

bool AgentMarkdown::isRule(const QString &trimmed)
{
    if (trimmed.size() < 3)
        return false;
    const QChar mark = trimmed[0];
    if (mark != u'-' && mark != u'*' && mark != u'_')
        return false;
    // Blanks between the marks are not accepted: "---" is a rule, "- - -" is not.
    return std::all_of(trimmed.begin(), trimmed.end(), [mark](QChar unit) { return unit == mark; });
}

std::optional<AgentMarkdown::Marker> AgentMarkdown::listMarker(const QString &line)
{
    Marker marker;
    marker.indent = markdownIndentWidth(line);
    // Trimming removes the blank after a lone "-", which then fails the test for a blank and is no
    // item. For "  12) [x] Pay" the indent is 2, the number 12, the box checked and the content
    // "Pay".
    const QString text = trimmed(line);
    if (text.isEmpty())
        return std::nullopt;
    if (text[0] == u'-' || text[0] == u'*' || text[0] == u'+') {
        if (!markdownStartsWithMarks(text.mid(1), u" "))
            return std::nullopt;
        marker.content = text.mid(2);
    } else {
        const qsizetype delimiter = [&text] {
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == u'.' || text[i] == u')')
                    return i;
            }
            return qsizetype(-1);
        }();
        // Zero is refused along with -1, because the digit test below would hold for the empty
        // text before a leading "." or ")".
        if (delimiter <= 0)
            return std::nullopt;
        const QString digits = text.left(delimiter);
        if (!std::all_of(digits.begin(), digits.end(), [](QChar unit) { return unit >= u'0' && unit <= u'9'; }))
            return std::nullopt;
        bool fits = false;
        marker.number = digits.toLongLong(&fits);
        // A number too large for 64 bits makes the line ordinary text.
        if (!fits || !markdownStartsWithMarks(text.mid(delimiter + 1), u" "))
            return std::nullopt;
        marker.isOrdered = true;
        marker.content = text.mid(delimiter + 2);
    }
    // Lower-casing lets "[X] " match too. The box needs a blank after it, so "- [ ]" with nothing
    // behind it keeps the brackets as its content.
    const QString box = marker.content.left(4).toLower();
    if ((box == u"[ ] " || box == u"[x] ") && AgentCharacters::isBoundary(marker.content, 4)) {
        marker.checked = box == u"[x] ";
        marker.content = marker.content.mid(4);
    }
    return marker;
}

QStringList AgentMarkdown::cells(const QString &trimmed)
{
    QString inner = trimmed;
    // The outer bars go first, so "| a | b |" gives "a" and "b" without empty cells at the ends.
    // Empty cells inside are kept: "a||b" gives three.
    if (inner.startsWith(u'|'))
        inner.remove(0, 1);
    if (inner.endsWith(u'|'))
        inner.chop(1);
    QStringList pieces;
    for (const QString &piece : inner.split(u'|'))
        pieces.append(AgentCharacters::trimmed(piece));
    return pieces;
}

const QList<PreviewNode> &AgentMarkdown::read(const QString &text)
{
    qsizetype from = 0;
    qsizetype kept = 0;
    // Anything but an extension of the previous text leaves both counters at 0 and is read from
    // the start.
    if (!m_text.isEmpty() && text.size() >= m_text.size() && text.startsWith(m_text)) {
        // Blocks that began before the old text's last complete line saw only whole lines, so
        // they read the same now; the last of them is read again, as the lines below it may
        // have joined it.
        const qsizetype lastLine = m_text.lastIndexOf(u'\n') + 1;
        // The guard is needed because a negative start makes lastIndexOf count from the end of the
        // text.
        const qsizetype lastComplete = lastLine < 2 ? 0 : m_text.lastIndexOf(u'\n', lastLine - 2) + 1;
        while (kept < m_starts.size() && m_starts[kept] < lastComplete)
            ++kept;
        // For an old text "a\n\nb\n\nc\nd" the starts are 0, 3 and 6, and the last complete line
        // begins at 6. Two blocks start before it; stepping back keeps one and reads again from
        // offset 3.
        if (kept > 0) {
            --kept;
            from = m_starts[kept];
        }
    }
    // Nodes and starts are cut to the same length, so that index i means the same block in both.
    m_nodes.resize(kept);
    m_starts.resize(kept);
    m_readAgainFrom = kept;
    const QStringList lines = QStringView(text).mid(from).toString().split(u'\n');
    QList<qsizetype> startLines;
    m_nodes.append(Blocks(lines, 0).read(&startLines));
    // Line indexes into unit offsets, walking the lines once.
    qsizetype line = 0;
    qsizetype offset = from;
    for (const qsizetype start : startLines) {
        for (; line < start; ++line)
            offset += lines[line].size() + 1;
        m_starts.append(offset);
    }
    // Replaced only now, since the comparison above needs the previous text. The returned
    // reference shows the member itself, so the next call changes what it refers to.
    m_text = text;
    return m_nodes;
}
