#pragma once

#include "Core/Find/FileReplacementReport.h"
#include "Core/Find/FileSearchHit.h"
#include "Core/Find/FileSearchQuery.h"
#include "Core/Find/SelectiveReplacement.h"
#include "Core/TextFiles/LineEnding.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

// Rewriting files on disk without opening them in an editor. Each file keeps its encoding, its
// byte-order mark and every byte but those of the replaced text: line breaks are never
// rewritten, and a line break typed into the replacement is written in the file's own style.
// A file is written whole or not at all (atomically, never through a symbolic link), and a
// replacement its encoding cannot hold fails that file instead of writing a stand-in
// character. Files whose canonical path is in `skipping` (open with unsaved changes) are passed
// over without a word. Neither function stops at a failure: each file stands alone.
namespace FindEngine {

// Every break of `text` ("\r\n", "\r", "\n") written in `ending`.
QString inLineEnding(QStringView text, LineEnding ending);

// Replaces every match of `query` in each of `files` (each named once; the first spelling of a
// canonical path counts), with `replacementTemplate` expanded for a regular expression and as
// typed otherwise. A file that no longer matches, cannot be read or now looks binary is stale.
FileReplacementReport replaceInFiles(const QStringList &files, const FileSearchQuery &query,
                                     const QString &replacementTemplate, const QSet<QString> &skipping);

// Replaces the `chosen` hits among `hits`, file by file, after checking that each still covers
// exactly a match of `query` on the same line text; one hit that does not leaves its whole file
// alone (stale). An empty match is never replaced on disk.
SelectiveReplacement replace(const QList<FileSearchHit> &hits, const QSet<QUuid> &chosen, const FileSearchQuery &query,
                             const QString &replacementTemplate, const QSet<QString> &skipping);

} // namespace FindEngine
