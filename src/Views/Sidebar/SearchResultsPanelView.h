#pragma once

#include <QWidget>

class CompactSearchView;
class FindInFilesModel;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeView;
class SearchResultDelegate;
class SearchResultsModel;
class WindowFolders;
class Workspace;

// The sidebar panel of find in files: the search box (unless the find dialog is preferred),
// a header with the count, the progress of a running search and the actions on the results,
// and the results grouped by file. While the replace row is open the results carry tick boxes
// that choose what "Replace Selected…" rewrites. Everything it shows lives in the window's
// `FindInFilesModel` and `FindState`; it keeps nothing of its own. The window is handed on to
// the search box alone; the window's folders reveal a result's file in the folder tree.
class SearchResultsPanelView : public QWidget {
    Q_OBJECT

public:
    SearchResultsPanelView(Workspace &window, FindInFilesModel &results, WindowFolders &folders, QWidget *parent = nullptr);

    // Tick boxes and "Replace Selected…" show: the replace row is open and there are results.
    bool choosingHits() const;

    // The parts, for the window's tests.
    QTreeView *list() const { return m_list; }
    SearchResultsModel *model() const { return m_model; }
    SearchResultDelegate *delegate() const { return m_delegate; }
    QLabel *countLabel() const { return m_count; }
    QCheckBox *allResultsBox() const { return m_allResults; }
    QPushButton *replaceSelectedButton() const { return m_replaceSelected; }
    QPushButton *stopButton() const { return m_stop; }
    QToolButton *clearButton() const { return m_clear; }
    CompactSearchView *searchBox() const { return m_searchBox; }
    // The row menu at a point of the list's viewport; none off the rows. The caller owns it.
    QMenu *rowMenu(const QPoint &at);

private:
    QWidget *makeHeader();
    void makeList();
    void refresh();
    void placeSearchBox();
    void toggle(const QModelIndex &index);
    // The menu of a file or result row: "Reveal in Folder Tree" for its file.
    void showRowMenu(const QPoint &at);

    FindInFilesModel &m_results;
    WindowFolders &m_folders;
    CompactSearchView *m_searchBox = nullptr;
    QWidget *m_searchDivider = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_stop = nullptr;
    QCheckBox *m_allResults = nullptr;
    QPushButton *m_replaceSelected = nullptr;
    QToolButton *m_clear = nullptr;
    QTreeView *m_list = nullptr;
    SearchResultsModel *m_model = nullptr;
    SearchResultDelegate *m_delegate = nullptr;
};
