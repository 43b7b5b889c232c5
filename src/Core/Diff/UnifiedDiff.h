#pragma once

#include "Core/Diff/DiffRow.h"
#include "Core/TextFiles/TextFileError.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <expected>
#include <vector>

// The line diff that comparing with the file on disk, proposed patches, the side-by-side view
// and the agent's approval cards share: lines, edit script, unified-diff text and the rows
// read back from it. Pure computation, no state: callable from any thread.
//
// Unified-diff text here is hunks only, without "---"/"+++" lines and without "\ No newline at
// end of file": each hunk is "@@ -<old range> +<new range> @@\n" followed by one line per kept
// (" "), removed ("-") or added ("+") line, each ending in "\n".
namespace UnifiedDiff {

// One step of an edit script. Indices are 0-based positions in the whole old and new line lists.
struct Edit {
    enum class Kind {
        equal,
        // `delete` is taken by the language.
        delete_,
        insert,
    };

    Kind kind = Kind::equal;
    // Set for `equal` and `delete_`, -1 otherwise.
    qsizetype oldIndex = -1;
    // Set for `equal` and `insert`, -1 otherwise.
    qsizetype newIndex = -1;

    static constexpr Edit equal(qsizetype oldIndex, qsizetype newIndex) { return {Kind::equal, oldIndex, newIndex}; }
    static constexpr Edit delete_(qsizetype oldIndex) { return {Kind::delete_, oldIndex, -1}; }
    static constexpr Edit insert(qsizetype newIndex) { return {Kind::insert, -1, newIndex}; }

    bool operator==(const Edit &) const = default;
};

// Lines are compared by canonical equivalence: a precomposed "é" and an "e" followed by a
// combining accent make the same line.

// The lines of a text, split at every "\n". An empty text has none; a final "\n" ends the last
// line rather than starting an empty one ("a\nb" and "a\nb\n" both give a, b; "\n" gives one
// empty line).
QStringList lines(QStringView text);

// The edit script that turns `old` into `new_`: the common first and last lines kept, the rest
// by the shortest script (Myers) as long as it needs at most 4000 insertions and deletions;
// beyond that the differing middle is deleted whole and inserted whole.
std::vector<Edit> script(const QStringList &old, const QStringList &new_);

// The unified-diff text of `edits` (a script over `old` and `new_`) with `context` kept lines
// around each change (a negative count counts as 0); "" when nothing changed. Changes with at
// most 2 × `context` kept lines between them share a hunk.
QString assemble(const std::vector<Edit> &edits, const QStringList &old, const QStringList &new_, qsizetype context);

// The unified-diff text between two whole texts: the same as `assemble` over their `lines`
// and `script`, with `context` kept lines, found without making a string of any line and
// with only the lines between the common first and last ones split out.
QString diff(QStringView oldText, QStringView newText, qsizetype context);

// The unified-diff text from the file at `path` (the old side), read as a document reads it
// (its encoding found, its breaks made "\n"), to `documentText`: comparing a document with its
// file on disk. Fails as opening the file would.
[[nodiscard]] std::expected<QString, TextFileError> diffWithFile(const QString &path, QStringView documentText,
                                                                 qsizetype context);

// The rows of the side-by-side view for unified-diff text. Lines before the first hunk header,
// "\" lines and unreadable "@@" lines are skipped; removed lines followed by added lines pair up
// row by row. Reading stops once 20,000 rows exist (the run of changes being read still
// completes).
std::vector<DiffRow> rows(QStringView text);

} // namespace UnifiedDiff
