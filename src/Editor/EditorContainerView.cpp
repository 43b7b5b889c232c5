/*
 * Divides the pane's width among three child views, working out their rectangles afresh from the
 * current size and the two switches at construction, on every resize and when a caller asks.
 */
#include "Editor/EditorContainerView.h"

#include "Editor/DocumentMapView.h"
#include "Editor/GutterView.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

EditorContainerView::EditorContainerView(GutterView *gutter, QWidget *scrollView, DocumentMapView *documentMap,
                                         QWidget *parent)
    : QWidget(parent)
    , m_gutter(gutter)
    , m_scrollView(scrollView)
    , m_documentMap(documentMap)
{
    resize(800, 600);
    // A new parent hides a widget; the two that are always there show with the container.
    gutter->setParent(this);
    gutter->show();
    scrollView->setParent(this);
    scrollView->show();
    documentMap->setParent(this);
    documentMap->hide();
    // Qt holds back the resize event of a hidden widget, so the children get their first places
    // here.
    layoutSubviews();
}

EditorContainerView::~EditorContainerView() = default;

void EditorContainerView::layoutSubviews()
{
    const int width = this->width();
    const int height = this->height();
    const int gutterWidth = m_showsGutter ? int(std::ceil(m_gutter->preferredWidth())) : 0;
    const int mapWidth = m_showsDocumentMap ? documentMapWidth : 0;
    m_gutter->setGeometry(0, 0, gutterWidth, height);
    // At 800 wide, a gutter of 41.2 rounds up to 42 and a shown map takes 92, leaving 666; a
    // narrower pane than both stops at 0.
    m_scrollView->setGeometry(gutterWidth, 0, std::max(0, width - gutterWidth - mapWidth), height);
    m_documentMap->setGeometry(width - mapWidth, 0, mapWidth, height);
}

void EditorContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}
