#include "WorkspaceFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class WorkspaceNavigationTest : public WorkspaceFixture {
protected:
    // Shows `document` and lets the visit be recorded.
    void show(EditorDocument &document)
    {
        workspace->select(document);
        settle();
    }

    static void settle() { QCoreApplication::processEvents(); }

    // The active pane's places by document, and its position.
    std::pair<QList<EditorDocument *>, std::optional<qsizetype>> history(qsizetype pane) const
    {
        const NavigationHistory &held = workspace->groups().at(pane).history;
        QList<EditorDocument *> places;
        for (const NavigationPlace &place : held.places)
            places << (place.documentID ? workspace->document(*place.documentID) : nullptr);
        return {places, held.position};
    }
};

TEST_F(WorkspaceNavigationTest, EveryPaneRecordsTheDocumentsItShows)
{
    EditorDocument &a = addDocument();
    EditorDocument &b = addDocument();
    EditorDocument &c = addDocument();
    for (EditorDocument *document : {&a, &b, &c})
        show(*document);
    EXPECT_EQ(history(0), std::pair(QList<EditorDocument *>{&a, &b, &c}, std::optional<qsizetype>(2)));
    EXPECT_TRUE(workspace->canGoBack());
    EXPECT_FALSE(workspace->canGoForward());

    // Showing it again, or a change that leaves every selection as it was, records nothing.
    show(c);
    workspace->reorder(a.id(), 0, std::nullopt);
    settle();
    EXPECT_EQ(history(0).first.size(), 3);

    // A second pane keeps a history of its own.
    workspace->splitEditor();
    settle();
    EXPECT_EQ(history(1), std::pair(QList<EditorDocument *>{&c}, std::optional<qsizetype>(0)));
    EXPECT_FALSE(workspace->canGoBack());
    workspace->activateGroup(0);
    EXPECT_TRUE(workspace->canGoBack());
}

TEST_F(WorkspaceNavigationTest, AHistoryKeepsTheLastFiftyPlaces)
{
    QList<EditorDocument *> shown;
    for (int index = 0; index < 51; ++index) {
        shown << &addDocument();
        workspace->select(*shown.last());
    }
    settle();
    // One pass after the burst records only where the pane ended up; each step needs a turn.
    EXPECT_EQ(history(0).first, QList<EditorDocument *>{shown.last()});
    for (EditorDocument *document : std::as_const(shown))
        show(*document);
    EXPECT_EQ(history(0).first, shown.mid(1));
    EXPECT_EQ(history(0).second, 49);
}

TEST_F(WorkspaceNavigationTest, AnUntitledBufferSavedUnderANameUpdatesItsPlace)
{
    EditorDocument &a = addDocument();
    EditorDocument &b = addDocument();
    show(a);
    show(b);
    const QUrl file = QUrl::fromLocalFile(pathFor(QStringLiteral("notes.txt")));
    b.setUrl(file);
    // The next change of the panes records again.
    workspace->setLayout(SplitLayout::twoColumns);
    settle();
    const NavigationHistory &held = workspace->groups().at(0).history;
    ASSERT_EQ(held.places.size(), 2);
    EXPECT_EQ(held.places.last(), (NavigationPlace{b.id(), file}));
}

} // namespace
