/*
 * Rewrites blocks of text by commenting, indenting, joining, sorting and filtering, each function
 * returning a new string and leaving its input alone. forEachLine sets the rule the line-based
 * functions follow: a closing line break ends the last line instead of starting an empty one, and
 * they put it back at the end. mapped serves edits that change each line by itself, while split,
 * filtered and joined serve those that drop or reorder lines. Lines travel as views into the
 * block, so the block must outlive them.
 */
#include "Editor/LineEditing.h"

#include <QSet>

#include <unicode/ucol.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace LineEditing {

namespace {

// Builds a block's new text line by line, with room for about as much as the old one.
template <typename Transform>
QString mapped(QStringView block, qsizetype extraPerLine, Transform transform)
{
    QString result;
    // Line breaks plus one is the most lines there can be: "a\nb\n" counts 3 for its 2 lines. A
    // low estimate would only cost a reallocation.
    result.reserve(block.size() + extraPerLine * (block.count(u'\n') + 1));
    bool first = true;
    forEachLine(block, [&](QStringView line) {
        if (!first)
            result.append(u'\n');
        first = false;
        transform(line, result);
        return true;
    });
    if (block.endsWith(u'\n'))
        result.append(u'\n');
    return result;
}

template <typename Keep>
QString filtered(QStringView block, Keep keep)
{
    // `keep` sees the lines in order, which withoutDuplicateLines needs to keep the first of
    // several equal ones.
    const Lines split = LineEditing::split(block);
    QList<QStringView> kept;
    kept.reserve(split.lines.size());
    std::copy_if(split.lines.begin(), split.lines.end(), std::back_inserter(kept), keep);
    return joined(kept, split.endsWithLineBreak);
}

} // namespace

// "a\n\nb\n" is visited as "a", "" and "b". An empty block and a lone "\n" both count as one empty
// line, so `visit` is called at least once. Returning false ends the walk.
void forEachLine(QStringView block, const std::function<bool(QStringView line)> &visit)
{
    if (block.endsWith(u'\n'))
        block.chop(1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = block.indexOf(u'\n', start);
        if (end < 0)
            break;
        if (!visit(block.sliced(start, end - start)))
            return;
        start = end + 1;
    }
    visit(block.sliced(start));
}

Lines split(QStringView block)
{
    Lines result;
    result.endsWithLineBreak = block.endsWith(u'\n');
    forEachLine(block, [&](QStringView line) {
        result.lines.append(line);
        return true;
    });
    return result;
}

QString joined(const QList<QStringView> &lines, bool endsWithLineBreak)
{
    // Counts one break per line and the closing one, which is at most one unit too many.
    qsizetype size = lines.size() + (endsWithLineBreak ? 1 : 0);
    for (const QStringView line : lines)
        size += line.size();
    QString result;
    result.reserve(size);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result.append(u'\n');
        result.append(lines[i]);
    }
    if (endsWithLineBreak)
        result.append(u'\n');
    return result;
}

// Outside ASCII the Unicode space separators count too, such as the no-break space U+00A0. A
// carriage return does not, so a line holding one is not blank.
bool isHorizontalSpace(QChar c)
{
    if (c.unicode() < 0x80)
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line[start]))
        ++start;
    while (end > start && isHorizontalSpace(line[end - 1]))
        --end;
    return line.sliced(start, end - start);
}

bool isBlank(QStringView line)
{
    // An empty line is blank as well, since all_of holds for an empty range.
    return std::all_of(line.begin(), line.end(), isHorizontalSpace);
}

// Takes spaces and tabs only, fewer than isHorizontalSpace accepts: a no-break space already
// belongs to the line's content.
QStringView indentation(QStringView line)
{
    qsizetype end = 0;
    while (end < line.size() && (line[end] == u' ' || line[end] == u'\t'))
        ++end;
    return line.first(end);
}

// Blank lines have no say, and the first line with other content than a comment settles the
// answer: "// a\n\nb" is uncommented. Only a block without any content stays `blank`.
CommentState commentState(QStringView block, QStringView token)
{
    CommentState state = CommentState::blank;
    forEachLine(block, [&](QStringView line) {
        const QStringView content = trimmed(line);
        if (content.isEmpty())
            return true;
        state = content.startsWith(token) ? CommentState::commented : CommentState::uncommented;
        return state == CommentState::commented;
    });
    return state;
}

QString withLineComments(QStringView block, QStringView token, bool removing)
{
    return mapped(block, removing ? 0 : token.size() + 1, [&](QStringView line, QString &out) {
        if (isBlank(line)) {
            out.append(line);
        } else if (removing) {
            const qsizetype at = line.indexOf(token);
            // In "    // x" the token is at 4 and `after` moves from 6 past the space to 7,
            // leaving "    x". Without a token both cuts fall at 0 and the line is copied whole.
            qsizetype after = at < 0 ? 0 : at + token.size();
            if (at >= 0 && after < line.size() && line[after] == u' ')
                ++after;
            out.append(line.first(std::max<qsizetype>(at, 0))).append(line.sliced(after));
        } else {
            // The token goes after the indentation, so "    x" becomes "    // x" and keeps its
            // column.
            const QStringView indent = indentation(line);
            out.append(indent).append(token).append(u' ').append(line.sliced(indent.size()));
        }
    });
}

QString withBlockCommentToggled(QStringView text, QStringView start, QStringView end)
{
    if (!text.startsWith(start) || !text.endsWith(end))
        return start + text + end;
    const qsizetype from = start.size();
    const qsizetype to = std::max(from, text.size() - end.size());
    return text.sliced(from, to - from).toString();
}

QString joinedLines(QStringView block)
{
    QString result;
    result.reserve(block.size());
    forEachLine(block, [&](QStringView line) {
        const QStringView content = trimmed(line);
        // A space goes in only once there is something before it, so leading blank lines add
        // nothing: "\n  a\n\n  b\n" becomes "a b\n".
        if (!content.isEmpty())
            result.append(result.isEmpty() ? QStringView() : QStringView(u" ")).append(content);
        return true;
    });
    if (block.endsWith(u'\n'))
        result.append(u'\n');
    return result;
}

QString indented(QStringView block, QStringView unit)
{
    // Blank lines get the unit too, unlike in withLineComments.
    return mapped(block, unit.size(), [&](QStringView line, QString &out) { out.append(unit).append(line); });
}

// Takes one tab or up to `width` spaces from each line, never both: with a width of 4, "\t  x"
// becomes "  x" and "  \tx" becomes "\tx".
QString outdented(QStringView block, int width)
{
    return mapped(block, 0, [&](QStringView line, QString &out) {
        qsizetype removed = 0;
        if (line.startsWith(u'\t')) {
            removed = 1;
        } else {
            while (removed < width && removed < line.size() && line[removed] == u' ')
                ++removed;
        }
        out.append(line.sliced(removed));
    });
}

namespace {

// A collator opened for one sort and closed after it.
struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

Collator fileBrowserCollator(const QLocale &locale)
{
    // The C locale names no language to collate by, so US English takes its place.
    const QByteArray name = (locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale)
                                .name()
                                .toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open(name.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    // At secondary strength accents tell lines apart but upper and lower case do not. Numeric
    // collation compares runs of digits by value, so "file2" comes before "file10".
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return collator;
}

// The sort key of every line, one after another in one buffer: a key per line, made once,
// instead of collating each pair again at every comparison.
struct SortKeys {
    std::vector<uint8_t> bytes;
    // Offsets rather than pointers, because `bytes` may move when it grows.
    std::vector<size_t> starts;

    const char *key(qsizetype line) const { return reinterpret_cast<const char *>(bytes.data() + starts[size_t(line)]); }
};

SortKeys sortKeys(const UCollator *collator, const QList<QStringView> &lines)
{
    SortKeys keys;
    keys.starts.reserve(size_t(lines.size()));
    keys.bytes.resize(size_t(lines.size()) * 24 + 64);
    size_t used = 0;
    for (const QStringView line : lines) {
        // The length includes the closing zero byte.
        int32_t length = 0;
        for (;;) {
            // ICU takes the room as a 32-bit number, so a larger remainder is capped.
            const int32_t room = int32_t(std::min<size_t>(keys.bytes.size() - used, INT32_MAX));
            length = ucol_getSortKey(collator, reinterpret_cast<const UChar *>(line.utf16()), int32_t(line.size()),
                                     keys.bytes.data() + used, room);
            if (length <= room)
                break;
            // ucol_getSortKey reports the length it needs even when the key does not fit, so the
            // same line is tried again with more room: 88 bytes and a key of 200 give 376.
            keys.bytes.resize(keys.bytes.size() * 2 + size_t(length));
        }
        keys.starts.push_back(used);
        used += size_t(std::max(length, 1));
    }
    return keys;
}

} // namespace

QString sortedLines(QStringView block, bool ascending, const QLocale &locale)
{
    const Lines split = LineEditing::split(block);
    const Collator collator = fileBrowserCollator(locale);
    // Indexes are sorted instead of lines, so that each one leads to both its key and its text.
    // Without a collator they stay in sequence and the block keeps its order.
    std::vector<qsizetype> order(size_t(split.lines.size()));
    std::iota(order.begin(), order.end(), 0);
    if (collator) {
        const SortKeys keys = sortKeys(collator.get(), split.lines);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const int comparison = std::strcmp(keys.key(a), keys.key(b));
            // Descending turns the comparison round instead of reversing the result, so lines that
            // compare equal, such as "b" and "B", keep their order both ways.
            return ascending ? comparison < 0 : comparison > 0;
        });
    }
    QList<QStringView> lines;
    lines.reserve(split.lines.size());
    for (const qsizetype index : order)
        lines.append(split.lines[index]);
    return joined(lines, split.endsWithLineBreak);
}

QString withoutDuplicateLines(QStringView block)
{
    QSet<QString> seen;
    return filtered(block, [&](QStringView line) {
        // Composed and decomposed spellings of the same accented letter count as equal, and the
        // first one met is kept as written. Case and spaces still matter. Equal lines need not be
        // neighbours: "a\nb\na" becomes "a\nb".
        const QString key = line.toString().normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    });
}

QString withoutEmptyLines(QStringView block)
{
    // Lines holding nothing but spaces or tabs go as well.
    return filtered(block, [](QStringView line) { return !isBlank(line); });
}

} // namespace LineEditing
