/*
 * Rewrites files on disk by two routes that share the helpers for reading, building edits and
 * booking outcomes. replaceInFiles takes every match: several threads read, match and stage the
 * new texts, then the staged files are committed together and booked in list order. replace takes
 * picked hits: it goes file by file, checks the hits against the text as it is now, writes at
 * once, and moves the hits left over to their new offsets. Both collect edits in ascending order
 * against the old text, and applied turns them into the new text.
 */
#include "Core/Find/FileReplacement.h"

#include "Core/Find/CandidateFile.h"
#include "Core/Find/FileQueryMatcher.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindEngine.h"
#include "Core/Find/FindMatcher.h"
#include "Core/Find/ParallelFileScan.h"
#include "Core/Find/PathKey.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

#include <algorithm>

namespace {

// One replacement: the range it takes out, in UTF-16 units, and what goes there. The range refers
// to the text as read, not to a partly edited one.
struct Edit {
    TextRange range;
    QString text;
};

// A file as read, with what is needed to write it back alike. `lineEnding` only steers the breaks
// inside replacements; the text itself is not converted to it.
struct FileText {
    QString text;
    TextEncoding encoding;
    LineEnding lineEnding = LineEnding::lf;
};

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

std::optional<FileText> readFileText(const QString &path)
{
    const std::expected<QByteArray, CandidateFile::Problem> bytes = CandidateFile::read(path);
    if (!bytes)
        return std::nullopt;
    auto [text, encoding] = TextFileIO::decode(*bytes);
    // Must come before the move below, after which the content of `text` can no longer be relied
    // on.
    const LineEnding ending = TextFileIO::detectLineEnding(text);
    return FileText{std::move(text), encoding, ending};
}

// Builds the new text in one pass: the stretch before each edit, then its replacement. Edits must
// ascend without overlapping, or the length of a slice would turn negative. For "one two" with
// 0..3 replaced by "1" and 4..7 by "22", it appends "", "1", " ", "22" and an empty rest, which
// gives "1 22".
QString applied(QStringView text, const QList<Edit> &edits)
{
    QString result;
    qsizetype copied = 0;
    for (const Edit &edit : edits) {
        result += text.sliced(copied, edit.range.location - copied);
        result += edit.text;
        copied = edit.range.end();
    }
    result += text.sliced(copied);
    return result;
}

// Files are compared by canonical path, so the set to skip needs the same form, or another
// spelling of an open file would not be recognised.
QSet<QString> canonical(const QSet<QString> &paths)
{
    QSet<QString> result;
    for (const QString &path : paths)
        result.insert(PathKey::canonicalPath(path));
    return result;
}

// Writes the new text in the file's encoding with its mark and its breaks as they are, unless
// a symbolic link or a non-file has taken the file's place since it was read.
bool write(const QString &path, const FileText &file, const QString &text)
{
    struct stat status {};
    // lstat looks at the path itself and not at what a link points to, so a symbolic link is no
    // regular file here. A path that is gone returns false too.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // lf is passed whatever the file's own style is: the text already holds its final breaks, the
    // old ones as read and the new ones put in style by replacementFor.
    return TextFileIO::save(text, path, file.encoding, LineEnding::lf).has_value();
}

// Books the outcome of writing one file.
void record(FileReplacementReport &report, const QString &path, const QString &canonicalPath, bool written,
            qsizetype replacements)
{
    // A failed write adds nothing to the totals or to `rewrittenPaths`, so those speak only of
    // files whose new text is in place.
    if (!written) {
        report.failedFiles.append(nameOf(path));
        return;
    }
    ++report.filesChanged;
    report.replacements += replacements;
    report.rewrittenPaths.insert(canonicalPath);
}

// The replacement of one match: the expanded template for an expression, else the text as
// typed, its line breaks in the file's style.
QString replacementFor(const FileSearchQuery &query, const QString &replacementTemplate, QStringView text,
                       const FindMatcher &match, LineEnding ending)
{
    const QString replacement = query.options.useRegex
        ? FindEngine::expandTemplate(replacementTemplate, text, match.match())
        : replacementTemplate;
    // Converted after the expansion, so every break in the result takes the file's style, whether
    // typed or brought in by the template.
    return FindEngine::inLineEnding(replacement, ending);
}

// `replaced` says that edits were made, not that they reached the disk; whether they did is booked
// separately.
enum class Verdict { replaced, stale, slow };

// What became of one file that every match was to be replaced in: with `staged`, its new bytes
// wait beside it to take its place; a replacement without could not be written.
struct FileRewrite {
    // Stale unless set otherwise, so an empty FileRewrite stands for a file that could not be read
    // or holds no match.
    Verdict verdict = Verdict::stale;
    std::optional<AtomicFile::Staged> staged;
    qsizetype replacements = 0;
};

// The new text in the file's encoding with its mark and its breaks as they are, staged beside
// the file, unless a symbolic link or a non-file has taken the file's place since it was read.
std::optional<AtomicFile::Staged> stage(const QString &path, const FileText &file, const QString &text)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto pieces = TextFileIO::encode(text, path, file.encoding, LineEnding::lf);
    if (!pieces)
        return std::nullopt;
    // These are views into `pieces`, which must stay alive until the staging call is done.
    const std::vector<QByteArrayView> chunks(pieces->begin(), pieces->end());
    std::expected<AtomicFile::Staged, FileWriteError> staged = AtomicFile::stage(path, AtomicFile::Chunks(chunks));
    if (!staged)
        return std::nullopt;
    return std::move(*staged);
}

// Replaces every match in the file at `path`, and stages the new text when there was one.
FileRewrite stageEveryMatch(const QString &path, const FileQueryMatcher &matcher, const FileSearchQuery &query,
                            const QString &replacementTemplate)
{
    const std::optional<FileText> file = readFileText(path);
    if (!file)
        return {};
    QList<Edit> edits;
    const auto walked = matcher.forEachMatch(file->text, [&](const FindMatcher &match) {
        edits.append(Edit{match.range(), replacementFor(query, replacementTemplate, file->text, match, file->lineEnding)});
        return true;
    });
    // The edits gathered so far may be incomplete, so they are dropped instead of applied in part.
    if (!walked)
        return FileRewrite{Verdict::slow, std::nullopt, 0};
    if (edits.isEmpty())
        return {};
    // When staging fails the verdict is still `replaced`, and the missing `staged` leads to the
    // file being booked as failed.
    return FileRewrite{Verdict::replaced, stage(path, *file, applied(file->text, edits)), edits.size()};
}

// `written` counts only for the verdict `replaced`; the other two touch nothing but their list of
// names.
void bookRewrite(FileReplacementReport &report, const QString &path, const QString &canonicalPath,
                 const FileRewrite &outcome, bool written)
{
    switch (outcome.verdict) {
    case Verdict::stale:
        report.staleFiles.append(nameOf(path));
        return;
    case Verdict::slow:
        report.slowFiles.append(nameOf(path));
        return;
    case Verdict::replaced:
        record(report, path, canonicalPath, written, outcome.replacements);
        return;
    }
}

// The checked edits for the chosen hits of one file, ascending.
std::expected<QList<Edit>, Verdict> verifiedEdits(const QList<FileSearchHit> &chosen, const FileText &file,
                                                 const FileSearchQuery &query, const FindPattern &pattern,
                                                 const QString &replacementTemplate)
{
    QList<Edit> edits;
    // One matcher and one deadline serve all chosen hits, so the budget covers the file and not
    // each hit.
    FindMatcher matcher(pattern, file.text, FindMatcher::Clock::now() + FindEngine::fileMatchBudget);
    qsizetype previousEnd = 0;
    for (const FileSearchHit &hit : chosen) {
        // `previousEnd` turns away overlaps and duplicates, which applied could not handle. After
        // a hit at 10 of length 4 it is 14: another hit at 10 or 12 makes the file stale, one at
        // 14 is accepted.
        if (!hit.range.fitsIn(file.text.size()) || hit.range.location < previousEnd || hit.range.isEmpty()
            || FindEngine::lineText(file.text, hit.range) != hit.lineText)
            return std::unexpected(Verdict::stale);
        matcher.limitTo(hit.range);
        const std::expected<bool, FindError> found = matcher.matchAtStart();
        if (!found)
            return std::unexpected(Verdict::slow);
        // A match at the same start is not enough. If the hit covers 5 units and the query now
        // matches only 3, the edit would take out text that is no match.
        if (!*found || matcher.range() != hit.range)
            return std::unexpected(Verdict::stale);
        edits.append(Edit{hit.range, replacementFor(query, replacementTemplate, file.text, matcher, file.lineEnding)});
        previousEnd = hit.range.end();
    }
    return edits;
}

// The unchosen hits of a rewritten file, moved to where their text now is.
QList<FileSearchHit> movedHits(QList<FileSearchHit> others, const QList<Edit> &edits, const QString &newText)
{
    // hitsFor counts lines in one forward pass and needs ascending ranges; otherwise lines and
    // editor offsets would come out wrong.
    std::stable_sort(others.begin(), others.end(),
                     [](const FileSearchHit &a, const FileSearchHit &b) { return a.range.location < b.range.location; });
    QList<TextRange> shifted;
    QList<FileSearchHit> kept;
    for (const FileSearchHit &hit : std::as_const(others)) {
        qsizetype shift = 0;
        for (const Edit &edit : edits) {
            // Only edits that start before the hit move it, each by its change in length. If 3
            // units at 2 become 5, and 4 units at 20 become 1, a hit at 10 moves to 12 and one at
            // 30 to 29.
            if (edit.range.location < hit.range.location)
                shift += edit.text.size() - edit.range.length;
        }
        const TextRange moved{hit.range.location + shift, hit.range.length};
        // `shifted` and `kept` grow together, so an index names the same hit in both.
        if (moved.location >= 0 && moved.fitsIn(newText.size())) {
            shifted.append(moved);
            kept.append(hit);
        }
    }
    // The hits are made anew and not just shifted, because an edit can also change the text of
    // their line, and a break in a replacement changes the line numbers after it.
    QList<FileSearchHit> remade = FindEngine::hitsFor(kept.isEmpty() ? QString() : kept.first().path, newText, shifted);
    // hitsFor returns one hit for each range, in order, so the ids carry over by index; replace
    // finds the moved hits by them.
    for (qsizetype i = 0; i < remade.size(); ++i)
        remade[i].id = kept[i].id;
    return remade;
}

} // namespace

namespace FindEngine {

QString inLineEnding(QStringView text, LineEnding ending)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text.toString();
    // Going through "\n" first keeps an existing "\r\n" from becoming "\r\r\n" below: "a\r\nb"
    // turns into "a\nb", then back into "a\r\nb" where that is the separator.
    const QString lf = TextFileIO::normalizeLineBreaks(text.toString());
    if (ending == LineEnding::lf)
        return lf;
    QString result = lf;
    result.replace(QLatin1Char('\n'), LineEndings::separator(ending).toString());
    return result;
}

FileReplacementReport replaceInFiles(const QStringList &files, const FileSearchQuery &query,
                                     const QString &replacementTemplate, const QSet<QString> &skipping)
{
    FileReplacementReport report;
    // This matcher only serves to stop early on an unusable query; the scanners compile their own.
    if (!FileQueryMatcher(query).isUsable())
        return report;
    const QSet<QString> skipped = canonical(skipping);
    QSet<QString> taken;
    // `chosen` and `keys` run in parallel, and the outcomes are later matched to both by index.
    QStringList chosen;
    QStringList keys;
    for (const QString &path : files) {
        const QString key = PathKey::canonicalPath(path);
        // A file staged twice would have two new texts, both made from the same old one, competing
        // for its place.
        if (skipped.contains(key) || taken.contains(key))
            continue;
        taken.insert(key);
        chosen.append(path);
        keys.append(key);
    }
    // The new texts are made and written beside their files on several threads, then synced
    // all at once and put in place: a sync for each file would make the disk's wait for each
    // the most of the time.
    using Scan = ParallelFileScan<FileRewrite>;
    // Each call compiles a matcher of its own, since one is not shared between threads. The check
    // handed in is ignored, so only the budget can end the matching of a file early.
    const Scan::ScannerFactory makeRewriter = [&](std::function<bool()>) {
        return [matcher = std::make_shared<FileQueryMatcher>(query), &query, &replacementTemplate](const QString &path) {
            return stageEveryMatch(path, *matcher, query, replacementTemplate);
        };
    };
    std::vector<FileRewrite> outcomes;
    outcomes.reserve(size_t(chosen.size()));
    // The booking below relies on one outcome for each file, in the order of `chosen`.
    Scan::run(chosen, makeRewriter, [&](const QString &, FileRewrite &&outcome) {
        outcomes.push_back(std::move(outcome));
        return true;
    }, [] { return false; });
    std::vector<AtomicFile::Staged> staged;
    for (const FileRewrite &outcome : outcomes) {
        if (outcome.staged)
            staged.push_back(*outcome.staged);
    }
    const std::vector<std::expected<AtomicFile::Written, FileWriteError>> committed = AtomicFile::commit(staged);
    // `committed` has entries only for staged files, so `next` moves on only where something was
    // staged. With outcomes staged, stale, staged, entries 0 and 1 belong to outcomes 0 and 2.
    size_t next = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const bool written = outcomes[i].staged && committed[next++].has_value();
        bookRewrite(report, chosen[qsizetype(i)], keys[qsizetype(i)], outcomes[i], written);
    }
    return report;
}

SelectiveReplacement replace(const QList<FileSearchHit> &hits, const QSet<QUuid> &chosen, const FileSearchQuery &query,
                             const QString &replacementTemplate, const QSet<QString> &skipping)
{
    SelectiveReplacement result;
    // Set before the early return, so that a query that cannot be used or an empty choice gives
    // all hits back.
    result.remainingHits = hits;
    const std::expected<FindPattern, FindError> pattern = FindPattern::compile(query.pattern, query.options);
    if (!pattern || pattern->isEmpty() || chosen.isEmpty())
        return result;
    const QSet<QString> skipped = canonical(skipping);

    // A QHash has no order to rely on; this list keeps the files in the order of their first hits,
    // and so the names in the report.
    QStringList order;
    QHash<QString, QList<FileSearchHit>> groups;
    for (const FileSearchHit &hit : hits) {
        const QString key = PathKey::canonicalPath(hit.path);
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(hit);
    }

    QSet<QUuid> replaced;
    QHash<QUuid, FileSearchHit> moved;
    for (const QString &key : std::as_const(order)) {
        const QList<FileSearchHit> &group = groups[key];
        QList<FileSearchHit> picked;
        QList<FileSearchHit> others;
        for (const FileSearchHit &hit : group)
            (chosen.contains(hit.id) ? picked : others).append(hit);
        // Hits of a file passed over here enter neither `replaced` nor `moved`, and so come back
        // unchanged.
        if (picked.isEmpty() || skipped.contains(key))
            continue;
        // verifiedEdits takes a step backwards for a stale file, so the picked hits must ascend
        // whatever order the caller had.
        std::stable_sort(picked.begin(), picked.end(),
                         [](const FileSearchHit &a, const FileSearchHit &b) { return a.range.location < b.range.location; });
        const QString path = group.first().path;
        const std::optional<FileText> file = readFileText(path);
        if (!file) {
            result.report.staleFiles.append(nameOf(path));
            continue;
        }
        const auto edits = verifiedEdits(picked, *file, query, *pattern, replacementTemplate);
        if (!edits) {
            (edits.error() == Verdict::slow ? result.report.slowFiles : result.report.staleFiles).append(nameOf(path));
            continue;
        }
        const QString newText = applied(file->text, *edits);
        const bool written = write(path, *file, newText);
        record(result.report, path, key, written, edits->size());
        // The old text still stands, so the file's hits must keep their old places and none may
        // count as replaced.
        if (!written)
            continue;
        for (const FileSearchHit &hit : std::as_const(picked))
            replaced.insert(hit.id);
        for (const FileSearchHit &hit : movedHits(others, *edits, newText))
            moved.insert(hit.id, hit);
    }

    result.remainingHits.clear();
    // Walking `hits` again, and not the groups, keeps the caller's order. A hit from a file that
    // was not rewritten has no entry in `moved` and is taken as it was.
    for (const FileSearchHit &hit : hits) {
        if (replaced.contains(hit.id))
            continue;
        result.remainingHits.append(moved.value(hit.id, hit));
    }
    return result;
}

} // namespace FindEngine
