#pragma once

#include <QObject>

// The user's bookmark tree, one for the whole application and shown by every window.
class BookmarkLibrary : public QObject {
    Q_OBJECT

public:
    explicit BookmarkLibrary(QObject *parent = nullptr) : QObject(parent) {}

    // Made on first use and kept for the run.
    static BookmarkLibrary &shared();

signals:
    void changed();
};
