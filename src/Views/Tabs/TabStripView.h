#pragma once

#include "Views/PaneColours.h"
#include "Core/Panes/EditorGroup.h"
#include "Views/Tabs/TabDropDelegate.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class EditorDocument;
class QHBoxLayout;
class QScrollArea;
class TabGlyphButton;
class TabItemView;
class Workspace;

// The strip of tabs above a pane: one tab per document of the pane, in tab order, then the
// new-file button. It scrolls sideways when the tabs do not fit and keeps the selected tab in
// view; its empty part takes dropped tabs at the end of the pane. Tabs keep their widgets as
// long as their documents stay in the pane, so a tab being dragged is never rebuilt under the
// pointer. Main thread only.
class TabStripView : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripHeight = 30;

    explicit TabStripView(Workspace &workspace, QWidget *parent = nullptr);
    ~TabStripView() override;

    // Brings the strip up to date with the pane's tab list, its place and the theme.
    void configure(const EditorGroup &group, qsizetype groupIndex, bool isInActivePane, const PaneColours &theme);

    // The tabs shown, in order.
    QList<TabItemView *> tabs() const;
    TabGlyphButton *newFileButton() const { return m_newFile; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The tab of `document`, made when the strip has none yet.
    TabItemView *tab(EditorDocument &document);
    // Tabs whose documents left the pane go, except one being dragged, which waits out its drag.
    void dropLeftTabs(const QSet<QUuid> &kept);
    void keepInView(const QUuid &documentID);
    void newFile();

    Workspace &m_workspace;
    TabDropDelegate m_drop;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    TabGlyphButton *m_newFile;
    QHash<QUuid, TabItemView *> m_tabs;
    QList<TabItemView *> m_leaving;
    qsizetype m_groupIndex = 0;
    std::optional<QUuid> m_selectedID;
    bool m_hasShown = false;
    PaneColours m_theme;
};
