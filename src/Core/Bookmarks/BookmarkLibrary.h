#pragma once

#include <QObject>
#include <QStringList>

// The user's bookmark tree, one for the whole application and shown by every window.
class BookmarkLibrary : public QObject {
    Q_OBJECT

public:
    explicit BookmarkLibrary(QObject *parent = nullptr) : QObject(parent) {}

    // Made on first use and kept for the run.
    static BookmarkLibrary &shared();

    // The paths of every file and folder in the tree, whose access must outlive the windows
    // that opened them. The tree holds no items yet.
    QStringList bookmarkedPaths() const { return {}; }

signals:
    void changed();
};
