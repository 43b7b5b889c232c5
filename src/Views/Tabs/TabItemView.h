#pragma once

#include "Views/PaneColours.h"
#include "Views/Tabs/TabDropDelegate.h"

#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class EditorDocument;
class QLabel;
class TabGlyphButton;
class Workspace;

// One tab of a pane's strip: the bookmark mark, the document's name and the close button over
// a background that shows whether the tab is selected and its pane active. A click shows the
// document; a drag carries the tab to another place or pane; a secondary click opens the
// tab's menu. Main thread only.
class TabItemView : public QWidget {
    Q_OBJECT

public:
    static constexpr int tabHeight = 28;
    // Longer names are shortened in the middle, keeping the extension in sight.
    static constexpr int maximumTitleWidth = 240;

    TabItemView(Workspace &workspace, EditorDocument &document, QWidget *parent = nullptr);

    // The title a tab of `document` shows: the name, and a plug-in buffer's label after " — ".
    static QString titleOf(const EditorDocument &document);
    // The width a tab of `document` would take, worked out without making it, in a strip of
    // `font`; the tab made may differ by a pixel.
    static int expectedWidth(const EditorDocument &document, const QFont &font);

    EditorDocument *document() const;
    // The document's id, kept after the document is gone.
    QUuid documentID() const { return m_documentID; }
    qsizetype groupIndex() const { return m_groupIndex; }
    bool isSelected() const { return m_isSelected; }
    bool isInActivePane() const { return m_isInActivePane; }
    bool isHovering() const { return m_isHovering; }
    // While a drag started here runs; the strip then keeps the tab alive even when it leaves.
    bool isDragging() const { return m_isDragging; }

    // Gives the tab its place alone, without reading the document again: what a tab out of
    // sight needs when tabs before it come or go.
    void setPlace(qsizetype groupIndex, qsizetype tabIndex);
    // Brings the tab up to date with its place and the window's state.
    void configure(qsizetype groupIndex, qsizetype tabIndex, bool isSelected, bool isInActivePane, const PaneColours &theme);
    // Reads the document's name, file and dirty state again.
    void refresh();

    // The parts the tab is made of, for the strip's tests and menu.
    QLabel *title() const { return m_title; }
    TabGlyphButton *documentButton() const { return m_documentButton; }
    TabGlyphButton *closeButton() const { return m_closeButton; }
    // The title shown (`titleOf`).
    QString titleText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool isVirtual() const;
    bool showsUnsavedMark() const;
    void refreshButtons();
    // The document button's tooltip.
    QString bookmarkHelp() const;
    void startDrag();
    void close();

    Workspace &m_workspace;
    QPointer<EditorDocument> m_document;
    QUuid m_documentID;
    TabDropDelegate m_drop;
    qsizetype m_groupIndex = 0;
    bool m_isSelected = false;
    bool m_isInActivePane = false;
    bool m_isHovering = false;
    bool m_isDragging = false;
    std::optional<QPoint> m_pressedAt;
    PaneColours m_theme;
    QString m_shownTitle;
    QString m_shownPath;
    QColor m_titleColour;
    TabGlyphButton *m_documentButton;
    QLabel *m_title;
    TabGlyphButton *m_closeButton;
};
