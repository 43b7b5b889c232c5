#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

// One match of find in files: where it is and the line it is on.
struct FileSearchHit {
    QUuid id = QUuid::createUuid();
    QString path;
    // 1-based.
    qint64 line = 0;
    QString lineText;

    friend bool operator==(const FileSearchHit &, const FileSearchHit &) = default;
};
