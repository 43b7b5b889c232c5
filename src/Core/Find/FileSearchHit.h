#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

// One match of find in files: where it is and the line it is on.
struct FileSearchHit {
    // New for every hit: ticks and the choice of what to replace refer to hits by it.
    QUuid id = QUuid::createUuid();
    // The file as the walk named it: below the searched folder, whose own path has its
    // symbolic links resolved.
    QString path;
    // 1-based; "\r\n", "\r" and "\n" each end a line.
    qint64 line = 0;
    // Every line the match touches, without the breaks at either end, cut to 400 characters.
    QString lineText;
    // The match in the file's decoded text, line breaks as they are on disk. Replacing on disk
    // checks the file against it.
    TextRange range;
    // The same match in the text an editor holds, where every line break is one "\n".
    TextRange editorRange;

    friend bool operator==(const FileSearchHit &, const FileSearchHit &) = default;
};
