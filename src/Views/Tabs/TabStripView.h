#pragma once

#include "Views/PaneColours.h"
#include "Core/Panes/EditorGroup.h"
#include "Views/Tabs/TabDropDelegate.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class EditorDocument;
class QScrollArea;
class TabGlyphButton;
class TabItemView;
class Workspace;

// The strip of tabs above a pane: one tab per document of the pane, in tab order, then the
// new-file button. It scrolls sideways when the tabs do not fit and keeps the selected tab in
// view; its empty part takes dropped tabs at the end of the pane. Tabs keep their widgets as
// long as their documents stay in the pane, so a tab being dragged is never rebuilt under the
// pointer.
//
// A pane may hold thousands of tabs, and the strip is brought up to date at every change of
// the window: its cost must follow the tabs that changed or can be seen, not all of them. So it
// places the tabs itself, from widths it keeps, and makes, shows and refreshes only the tabs in
// the view; a tab out of it has a width worked out from its title and no widget until a scroll
// brings it in, and one that had a widget keeps it, hidden.
// The tabs added at the end (files handed over by the thousand) and a change of selection cost
// only those tabs. Main thread only.
class TabStripView : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripHeight = 30;

    explicit TabStripView(Workspace &workspace, QWidget *parent = nullptr);
    ~TabStripView() override;

    // Brings the strip up to date with the pane's tab list, its place and the theme.
    void configure(const EditorGroup &group, qsizetype groupIndex, bool isInActivePane, const PaneColours &theme);

    // Every tab, in order, made now if it had no widget yet (for tests and tools, which want
    // them all).
    QList<TabItemView *> tabs();
    TabGlyphButton *newFileButton() const { return m_newFile; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Makes the tab list follow `ids`.
    void follow(const QList<QUuid> &ids);
    void appendTabs(const QList<QUuid> &ids, qsizetype from);
    void rebuildTabs(const QList<QUuid> &ids);
    // The tab of `document`, made when the strip has none yet.
    TabItemView *tab(EditorDocument &document);
    // The tab at `index`, made when it has none yet; null if its document is gone.
    TabItemView *madeTab(qsizetype index);
    // Tabs whose documents left the pane go, except one being dragged, which waits out its drag.
    void dropLeftTabs(const QSet<QUuid> &kept);
    // Brings the tab at `index` up to date, and its width with it.
    void configureTab(qsizetype index);
    void configureTab(const QUuid &documentID);
    void noteWidth(qsizetype index);
    // Places the tabs in the view and hides the rest; `refreshPlaced` reads those
    // already placed again as well as those coming into sight.
    void place(bool refreshPlaced);
    void updateLefts();
    void keepInView(const QUuid &documentID);
    void newFile();

    Workspace &m_workspace;
    TabDropDelegate m_drop;
    QScrollArea *m_scroll;
    QWidget *m_row;
    TabGlyphButton *m_newFile;
    QHash<QUuid, TabItemView *> m_tabs;
    QList<TabItemView *> m_leaving;
    // The pane's document ids as last followed; those of open documents, in that order, and
    // their tabs, null where none was made yet.
    QList<QUuid> m_ids;
    QList<QUuid> m_orderedIDs;
    QList<TabItemView *> m_ordered;
    // Each tab's width, and its left edge in the row, then the new-file button's; the edges
    // from `m_firstStaleLeft` on are to be worked out again.
    QList<int> m_widths;
    QList<int> m_lefts;
    qsizetype m_firstStaleLeft = 0;
    // The tabs shown now; all others are hidden.
    QList<TabItemView *> m_placed;
    bool m_isPlacing = false;
    qsizetype m_groupIndex = 0;
    bool m_isInActivePane = false;
    std::optional<QUuid> m_selectedID;
    bool m_hasShown = false;
    PaneColours m_theme;
};
