/*
 * Checks where an editor container puts its gutter, text and document map, first on a bare
 * container as it starts and then in a session, with the two switches and the size set before the
 * layout runs.
 */
#include "Editor/EditorContainerView.h"

#include "CodeTextViewTestSession.h"

#include <gtest/gtest.h>

namespace {

TEST(EditorContainerViewTest, StartsWithTheThreeViewsInOrderAndTheMapHidden)
{
    // The container becomes the parent of the three views, as children() shows below, so Qt
    // deletes them with it.
    GutterView *gutter = new GutterView;
    QWidget *scroll = new QWidget;
    DocumentMapView *map = new DocumentMapView;
    EditorContainerView container(gutter, scroll, map);
    EXPECT_EQ(container.size(), QSize(800, 600));
    EXPECT_EQ(container.children(), (QObjectList{gutter, scroll, map}));
    EXPECT_TRUE(container.showsGutter());
    EXPECT_FALSE(container.showsDocumentMap());
    container.show();
    EXPECT_TRUE(gutter->isVisible());
    EXPECT_TRUE(scroll->isVisible());
    EXPECT_FALSE(map->isVisible());
}

TEST(EditorContainerViewTest, LaysOutGutterTextAndMapSideBySide)
{
    struct Row {
        QSize size;
        bool gutter;
        bool map;
        QRect gutterFrame;
        QRect scrollFrame;
        QRect mapFrame;
    };
    // The text gets what the gutter's 46 and the map's 92 leave: 800 - 46 - 92 = 662. At a width
    // of 100 that would be -38, so the text is 0 wide and the map, held to the right edge at 100 -
    // 92 = 8, overlaps the gutter.
    const Row rows[] = {
        {{800, 600}, true, false, {0, 0, 46, 600}, {46, 0, 754, 600}, {800, 0, 0, 600}},
        {{800, 600}, false, false, {0, 0, 0, 600}, {0, 0, 800, 600}, {800, 0, 0, 600}},
        {{800, 600}, true, true, {0, 0, 46, 600}, {46, 0, 662, 600}, {708, 0, 92, 600}},
        {{100, 300}, true, true, {0, 0, 46, 300}, {46, 0, 0, 300}, {8, 0, 92, 300}},
    };
    for (const Row &row : rows) {
        TestSession session;
        EditorContainerView &container = *session.container;
        container.setShowsGutter(row.gutter);
        container.setShowsDocumentMap(row.map);
        container.resize(row.size);
        container.layoutSubviews();
        EXPECT_EQ(session.gutter->geometry(), row.gutterFrame);
        EXPECT_EQ(session.view->geometry(), row.scrollFrame);
        EXPECT_EQ(session.map->geometry(), row.mapFrame);
    }
}

} // namespace
