#pragma once

#include "Core/Find/FileSearchHit.h"
#include "Core/Find/FileSearchQuery.h"
#include "Core/Find/FindOptions.h"
#include "Platform/TextRange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <functional>
#include <optional>

// Searching the files under a folder for a query, on several threads. Every candidate of the
// walk (`CandidateWalk`) is read whole, skipped when binary, rejected cheaply when its bytes
// cannot hold the query, decoded as a document would be, and matched by the query's one rule.
// A file gives at most `maxHitsPerFile` hits, and nothing at all when matching it takes longer
// than `fileMatchBudget` or the search is cancelled meanwhile.
namespace FindEngine {

inline constexpr qsizetype maxHitsPerFile = 500;
inline constexpr std::chrono::milliseconds fileMatchBudget{3000};
inline constexpr qsizetype lineTextLimit = 400;

// Called on the searching thread for each file in walk order, after it was searched: the
// number of files searched so far and the hits kept of that file (often none).
using SearchProgress = std::function<void(qint64 filesSearched, const QList<FileSearchHit> &hits)>;

// Where the files are and which ones: the folder, the file filter's text, the exclusion
// patterns and the folder they are relative to (none: `root`).
struct FileSearchScope {
    QString root;
    QString fileFilter;
    QStringList excludedPaths;
    std::optional<QString> exclusionRoot;
};

// The hits in walk order, by location within a file, at most `maxHits`. An empty pattern or an
// expression that does not compile gives none without walking. `isCancelled` is asked on every
// searching thread and must be safe to call from any.
QList<FileSearchHit> searchFiles(const FileSearchScope &scope, const FileSearchQuery &query, qsizetype maxHits,
                                 const std::function<bool()> &isCancelled = {},
                                 const SearchProgress &onProgress = {});

// The number of matches of the query in one file, for replacing on disk.
struct FileMatchCount {
    QString path;
    qsizetype matches = 0;
};

// Every file that holds at least one match, with all its matches counted (no cap per file), in
// walk order; `tookTooLong` gets the files whose matching ran past the budget.
QList<FileMatchCount> countMatches(const FileSearchScope &scope, const FileSearchQuery &query,
                                   QStringList *tookTooLong = nullptr);

// The bytes every file that can match must contain, or none when the query gives no such
// bytes (text beyond ASCII, or an expression without a `requiredLiteral`).
std::optional<QByteArray> literalNeedle(QStringView pattern, const FindOptions &options);
// The longest run of at least two plain characters that every match of the regular expression
// holds, read conservatively from its top level before any group or set; none where it cannot
// be sure (an alternation anywhere, quoting).
std::optional<QByteArray> requiredLiteral(QStringView expression);
// Whether `data` holds `needle`; `ignoringCase` takes the needle as lower-case and folds ASCII
// capitals of the data.
bool contains(QByteArrayView data, QByteArrayView needle, bool ignoringCase);
// What a look for a lower-case needle, ignoring case, saw: whether the needle is there and,
// when it is not, whether any byte is beyond ASCII; in one pass over the bytes.
struct NeedleLook {
    bool found = false;
    bool beyondAscii = false;
};
NeedleLook lookFor(QByteArrayView data, QByteArrayView needle);
// Where `needle` first is in `data` at or after `from`, as `contains` looks; -1 where it is not.
qsizetype indexOf(QByteArrayView data, QByteArrayView needle, bool ignoringCase, qsizetype from);

// The lines `range` touches, without line breaks at either end, cut to `lineTextLimit`
// characters as a reader counts them.
QString lineText(QStringView text, TextRange range);

// Hits for the ranges of one file's decoded text (ascending), with their lines and the same
// ranges in the text as an editor holds it.
QList<FileSearchHit> hitsFor(const QString &path, QStringView text, const QList<TextRange> &ranges);

} // namespace FindEngine
