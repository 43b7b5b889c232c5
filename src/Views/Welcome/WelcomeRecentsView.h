#pragma once

#include "Views/PaneColours.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class BookmarkLibrary;
class QBoxLayout;

// The welcome screen's one-click ways back: up to three columns, "Bookmarks", "Recent Files"
// and "Recent Projects", side by side where the page is wide enough and one above the other
// where not. Paths are shown as stored; opening one that has gone is the open's to report.
class WelcomeRecentsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 220;
    static constexpr qsizetype fileRows = 15;
    static constexpr qsizetype projectRows = 15;
    static constexpr qsizetype bookmarkRows = 5;

    struct Lists {
        QStringList bookmarks;
        QStringList files;
        QStringList projects;
        // Bookmark paths with the name of their bookmark, where it has one.
        QHash<QString, QString> bookmarkNames;
        friend bool operator==(const Lists &, const Lists &) = default;
    };

    // `open` is told the path of a row clicked.
    WelcomeRecentsView(std::function<void(const QString &path)> open, QWidget *parent = nullptr);

    // The first rows of each list, as the page shows them.
    static Lists gather(const QStringList &recentFiles, const QStringList &recentProjects, const BookmarkLibrary &bookmarks);
    // Rebuilds the columns when `lists` or the colours differ from what is shown.
    void show(const Lists &lists, const PaneColours &theme);
    // Whether there is anything to show.
    bool isEmpty() const;
    // Side by side when `width` takes every column, else stacked.
    void arrangeFor(int width);
    bool isSideBySide() const;

private:
    QWidget *column(const QString &title, const QStringList &paths, const std::function<QString(const QString &)> &name,
                    const std::function<QString(const QString &)> &symbol);

    std::function<void(const QString &)> m_open;
    QBoxLayout *m_layout;
    Lists m_lists;
    PaneColours m_theme;
    bool m_built = false;
    int m_columns = 0;
};
