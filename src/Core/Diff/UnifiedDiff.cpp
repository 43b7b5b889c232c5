#include "Core/Diff/UnifiedDiff.h"

#include "Core/Diff/CommonEnds.h"
#include "Core/Diff/EditRuns.h"
#include "Core/Diff/LineTable.h"
#include "Core/Diff/ShortestEditScript.h"
#include "Core/Diff/StartLines.h"
#include "Core/Diff/TextLines.h"
#include "Core/Diff/UnifiedDiffLines.h"
#include "Core/TextFiles/TextFileIO.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace {

using namespace UnifiedDiffDetail;

// Lines given as views, each with its hash: the middle of two line lists.
class ViewLines {
public:
    explicit ViewLines(std::span<const QStringView> lines) : m_lines(lines), m_hashes(lines.size())
    {
        for (size_t i = 0; i < lines.size(); ++i)
            m_hashes[i] = lineHash(lines[i]);
    }

    size_t size() const { return m_lines.size(); }
    QStringView operator[](size_t index) const { return m_lines[index]; }
    quint32 hash(size_t index) const { return m_hashes[index]; }
    // Separate strings share no memory to compare in one go: line by line it is.
    size_t sameAsMemory(size_t, const ViewLines &, size_t, size_t) const { return 0; }

private:
    std::span<const QStringView> m_lines;
    std::vector<quint32> m_hashes;
};

// The whole script over two line lists, by their common first and last lines and the search
// between them.
EditRuns scriptOf(std::span<const QStringView> old, std::span<const QStringView> new_)
{
    const auto n = qsizetype(old.size());
    const auto m = qsizetype(new_.size());
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && sameLine(old[size_t(prefix)], new_[size_t(prefix)]))
        ++prefix;
    qsizetype suffix = 0;
    if (prefix < n) {
        while (suffix < n - prefix && suffix < m - prefix
               && sameLine(old[size_t(n - 1 - suffix)], new_[size_t(m - 1 - suffix)]))
            ++suffix;
    }

    EditRuns edits;
    edits.appendEqual(0, 0, prefix);
    appendMiddle(edits, ViewLines(old.subspan(size_t(prefix), size_t(n - suffix - prefix))),
                 ViewLines(new_.subspan(size_t(prefix), size_t(m - suffix - prefix))), prefix, prefix);
    edits.appendEqual(n - suffix, m - suffix, suffix);
    return edits;
}

std::vector<QStringView> viewsOf(const QStringList &lines)
{
    return {lines.begin(), lines.end()};
}

// --- Writing -----------------------------------------------------------------------------------

// A hunk side's range: "start,count", the start alone for one line, and for no lines the
// line the hunk follows (0 at the very start) with ",0".
void appendRange(QString &out, qsizetype position, qsizetype count)
{
    if (count == 0) {
        out += QString::number(position) + u",0";
        return;
    }
    out += QString::number(position + 1);
    if (count > 1)
        out += u',' + QString::number(count);
}

// One side's lines as the writer reads them: `lines[i]` is line `first + i` of the whole side.
template <typename Lines>
struct LineWindow {
    Lines lines;
    qsizetype first = 0;

    QStringView at(qsizetype index) const { return lines[size_t(index - first)]; }
};

QChar markerOf(Edit::Kind kind)
{
    switch (kind) {
    case Edit::Kind::equal:
        return u' ';
    case Edit::Kind::delete_:
        return u'-';
    case Edit::Kind::insert:
        break;
    }
    return u'+';
}

void appendLine(QString &out, QChar marker, QStringView line)
{
    out += marker;
    out += line;
    out += u'\n';
}

// Walks a script's runs forwards, step by step: where a step stands on either side, and the
// steps of a stretch.
class StepCursor {
public:
    StepCursor(const std::vector<EditRun> &runs, qsizetype oldStart, qsizetype newStart)
        : m_runs(runs), m_old(oldStart), m_new(newStart)
    {
    }

    // Moves to the run that holds step `step`, which is not before the current run.
    void moveTo(qsizetype step)
    {
        while (m_runStep + m_runs[m_run].count <= step) {
            m_old += m_runs[m_run].oldLines();
            m_new += m_runs[m_run].newLines();
            m_runStep += m_runs[m_run].count;
            ++m_run;
        }
    }

    // The old and the new line that step `step` (in the current run) starts at.
    std::pair<qsizetype, qsizetype> positionsAt(qsizetype step) const
    {
        const EditRun &run = m_runs[m_run];
        const qsizetype into = step - m_runStep;
        return {m_old + (run.oldLines() > 0 ? into : 0), m_new + (run.newLines() > 0 ? into : 0)};
    }

    // Calls `visit` with every step from `first` (in the current run) to `last`.
    template <typename Visit>
    void forEachStep(qsizetype first, qsizetype last, Visit &&visit) const
    {
        qsizetype runStep = m_runStep;
        for (size_t run = m_run; runStep <= last; runStep += m_runs[run].count, ++run) {
            const qsizetype from = std::max(first, runStep) - runStep;
            const qsizetype to = std::min(last, runStep + m_runs[run].count - 1) - runStep;
            for (qsizetype at = from; at <= to; ++at)
                visit(m_runs[run].step(at));
        }
    }

private:
    const std::vector<EditRun> &m_runs;
    size_t m_run = 0;
    // The step the current run starts with, and where it starts on either side.
    qsizetype m_runStep = 0;
    qsizetype m_old = 0;
    qsizetype m_new = 0;
};

// The stretches of step indices that hunks show: each change with up to `context` steps on
// either side, stretches that touch or overlap joined.
std::vector<std::pair<qsizetype, qsizetype>> hunkRanges(const EditRuns &script, qsizetype context)
{
    const qsizetype last = script.stepCount() - 1;
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype step = 0;
    for (const EditRun &run : script.runs()) {
        if (run.kind != Edit::Kind::equal) {
            if (ranges.empty() || step - context > ranges.back().second + 1)
                ranges.emplace_back(std::max<qsizetype>(0, step - context), 0);
            ranges.back().second = std::min(step + run.count - 1 + context, last);
        }
        step += run.count;
    }
    return ranges;
}

// The hunks of `script`, a stretch of a script that starts at line `oldStart` of the old side
// and `newStart` of the new, whose kept lines reach at least `context` lines past its changes
// or to the ends of the texts.
template <typename Lines>
QString writeHunks(const EditRuns &script, qsizetype oldStart, qsizetype newStart, const LineWindow<Lines> &old,
                   const LineWindow<Lines> &new_, qsizetype context)
{
    const std::vector<std::pair<qsizetype, qsizetype>> ranges = hunkRanges(script, std::max<qsizetype>(context, 0));
    if (ranges.empty())
        return {};
    const auto lineOf = [&old, &new_](const Edit &edit) {
        return edit.kind == Edit::Kind::insert ? new_.at(edit.newIndex) : old.at(edit.oldIndex);
    };

    // The text's length known up front spares it growing (and copying) itself, which a long
    // diff otherwise did many times over.
    qsizetype length = 0;
    StepCursor sizing(script.runs(), oldStart, newStart);
    for (const auto &[lo, hi] : ranges) {
        sizing.moveTo(lo);
        length += 64;
        sizing.forEachStep(lo, hi, [&](const Edit &edit) { length += 2 + lineOf(edit).size(); });
    }
    QString out;
    out.reserve(length);
    StepCursor cursor(script.runs(), oldStart, newStart);
    for (const auto &[lo, hi] : ranges) {
        cursor.moveTo(lo);
        const auto [oldPosition, newPosition] = cursor.positionsAt(lo);
        qsizetype oldCount = 0;
        qsizetype newCount = 0;
        cursor.forEachStep(lo, hi, [&](const Edit &edit) {
            oldCount += edit.kind != Edit::Kind::insert;
            newCount += edit.kind != Edit::Kind::delete_;
        });
        out += u"@@ -";
        appendRange(out, oldPosition, oldCount);
        out += u" +";
        appendRange(out, newPosition, newCount);
        out += u" @@\n";
        cursor.forEachStep(lo, hi, [&](const Edit &edit) { appendLine(out, markerOf(edit.kind), lineOf(edit)); });
    }
    return out;
}

// The unified-diff text between two whole texts, lines held as `Offset` line starts.
template <typename Offset>
QString diffTexts(QStringView oldText, QStringView newText, qsizetype context)
{
    context = std::max<qsizetype>(context, 0);
    const TextLines old(oldText);
    const TextLines new_(newText);
    const CommonEnds ends = commonEnds(old, new_);

    // Only the differing middle and the kept lines a hunk can show around it become lines.
    const auto [oldFrom, before] = linesBack(old, ends.oldMiddle, context);
    const qsizetype newFrom = linesBack(new_, ends.newMiddle, before).first;
    const auto [oldTo, after] = linesForward(old, ends.oldSuffix, context);
    const qsizetype newTo = linesForward(new_, ends.newSuffix, after).first;
    const auto [oldTable, newTable] = tablesOf<Offset>(oldText, oldFrom, oldTo, newText, newFrom, newTo);
    const StartLines<Offset> oldLines(old.units(), oldTable.entries(), size_t(oldTable.count()));
    const StartLines<Offset> newLines(new_.units(), newTable.entries(), size_t(newTable.count()));

    const qsizetype first = ends.prefix - before;
    const auto oldMiddle = qsizetype(oldLines.size()) - before - after;
    const auto newMiddle = qsizetype(newLines.size()) - before - after;
    EditRuns script;
    script.appendEqual(first, first, before);
    appendMiddle(script, oldLines.subspan(size_t(before), size_t(oldMiddle)),
                 newLines.subspan(size_t(before), size_t(newMiddle)), ends.prefix, ends.prefix);
    script.appendEqual(ends.prefix + oldMiddle, ends.prefix + newMiddle, after);
    using Window = LineWindow<StartLines<Offset>>;
    return writeHunks(script, first, first, Window{oldLines, first}, Window{newLines, first}, context);
}

} // namespace

namespace UnifiedDiff {

QStringList lines(QStringView text)
{
    QStringList result;
    UnifiedDiffLines::forEachLine(text, [&result](QStringView line) {
        result.append(line.toString());
        return true;
    });
    return result;
}

std::vector<Edit> script(const QStringList &old, const QStringList &new_)
{
    return scriptOf(viewsOf(old), viewsOf(new_)).steps();
}

QString assemble(const std::vector<Edit> &edits, const QStringList &old, const QStringList &new_, qsizetype context)
{
    const std::vector<QStringView> oldLines = viewsOf(old);
    const std::vector<QStringView> newLines = viewsOf(new_);
    using Window = LineWindow<std::span<const QStringView>>;
    return writeHunks(EditRuns::of(edits), 0, 0, Window{oldLines, 0}, Window{newLines, 0}, context);
}

QString diff(QStringView oldText, QStringView newText, qsizetype context)
{
    const bool fits32 = std::max(oldText.size(), newText.size()) <= std::numeric_limits<quint32>::max();
    return fits32 ? diffTexts<quint32>(oldText, newText, context) : diffTexts<qsizetype>(oldText, newText, context);
}

std::expected<QString, TextFileError> diffWithFile(const QString &path, QStringView documentText, qsizetype context)
{
    // The loader decodes into one text and normalises its breaks in place, so the file is
    // held once as bytes, briefly, and once as text.
    const std::expected<LoadedFile, TextFileError> file = TextFileIO::load(path);
    if (!file)
        return std::unexpected(file.error());
    return diff(file->text, documentText, context);
}

} // namespace UnifiedDiff
