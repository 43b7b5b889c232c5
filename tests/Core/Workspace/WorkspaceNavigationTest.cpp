#include "WorkspaceFilesFixture.h"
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

// Back and Forward over documents that are open, closed, or whose files are gone.
class WorkspaceTravelTest : public WorkspaceFilesTest {
protected:
    EditorDocument *show(const QString &name)
    {
        EditorDocument *document = opened(name, name.toUtf8());
        QCoreApplication::processEvents();
        return document;
    }

    // The active pane's places by file name ("" for a place without a file), and its position.
    std::pair<QStringList, std::optional<qsizetype>> places() const
    {
        QCoreApplication::processEvents();
        const NavigationHistory &held = workspace->groups().at(workspace->activeGroupIndex()).history;
        QStringList names;
        for (const NavigationPlace &place : held.places)
            names << (place.url ? place.url->fileName() : QString());
        return {names, held.position};
    }

    QString shown() const { return workspace->activeDocument() ? workspace->activeDocument()->displayName() : QString(); }

    using Places = std::pair<QStringList, std::optional<qsizetype>>;
};

TEST_F(WorkspaceTravelTest, BackAndForwardStepWithoutRecording)
{
    for (const char *name : {"a", "b", "c"})
        show(QString::fromLatin1(name));
    workspace->goBack();
    EXPECT_EQ(shown(), QStringLiteral("b"));
    EXPECT_EQ(places(), (Places{{"a", "b", "c"}, 1}));
    EXPECT_TRUE(workspace->canGoForward());
    show(QStringLiteral("d"));
    EXPECT_EQ(places(), (Places{{"a", "b", "d"}, 2}));
    workspace->goBack();
    workspace->goBack();
    EXPECT_EQ(places(), (Places{{"a", "b", "d"}, 0}));
    workspace->goBack(); // nothing before the first place
    EXPECT_EQ(shown(), QStringLiteral("a"));
    EXPECT_EQ(places(), (Places{{"a", "b", "d"}, 0}));
}

TEST_F(WorkspaceTravelTest, AClosedDocumentComesBackFromItsFileOrIsPassedOver)
{
    for (const char *name : {"a", "b", "c"})
        show(QString::fromLatin1(name));
    EditorDocument *b = workspace->documents().at(1);
    const QUuid oldID = b->id();
    workspace->forget(*b);
    workspace->goBack();
    ASSERT_EQ(shown(), QStringLiteral("b")) << "read again from its file";
    EXPECT_NE(workspace->activeDocument()->id(), oldID);
    const NavigationHistory &held = workspace->groups().at(0).history;
    EXPECT_EQ(held.places.at(1).documentID, workspace->activeDocument()->id());
    EXPECT_EQ(places(), (Places{{"a", "b", "c"}, 1}));

    // Gone from disk as well: the place goes and the one before is shown.
    workspace->goForward();
    EditorDocument *again = workspace->document(*held.places.at(1).documentID);
    workspace->forget(*again);
    ASSERT_TRUE(QFile::remove(pathFor(QStringLiteral("b"))));
    workspace->goBack();
    EXPECT_EQ(shown(), QStringLiteral("a"));
    EXPECT_EQ(places(), (Places{{"a", "c"}, 0}));
    workspace->goForward();
    EXPECT_EQ(shown(), QStringLiteral("c"));
}

TEST_F(WorkspaceTravelTest, AHistoryOfOnlyLostPlacesKeepsWhereItStarted)
{
    show(QStringLiteral("x"));
    show(QStringLiteral("c"));
    workspace->forget(*workspace->documents().first());
    ASSERT_TRUE(QFile::remove(pathFor(QStringLiteral("x"))));
    workspace->goBack();
    EXPECT_EQ(shown(), QStringLiteral("c"));
    EXPECT_EQ(places(), (Places{{"c"}, 0}));
    EXPECT_FALSE(workspace->canGoBack());
}

TEST_F(WorkspaceTravelTest, BackShowsTheDocumentInTheActivePane)
{
    EditorDocument *a = show(QStringLiteral("a"));
    show(QStringLiteral("b"));
    // Pane 2 shows A too; pane 1 loses its tab for A.
    workspace->setLayout(SplitLayout::twoColumns);
    workspace->clone(a->id(), 1);
    workspace->removeFromGroup(0, a->id());
    QCoreApplication::processEvents();
    workspace->activateGroup(0);
    workspace->goBack();
    EXPECT_EQ(workspace->activeGroupIndex(), 0);
    EXPECT_EQ(shown(), QStringLiteral("a"));
    EXPECT_EQ(workspace->groupIndices(a->id()), (QList<qsizetype>{0, 1}));
    // The second pane keeps its own history.
    EXPECT_EQ(workspace->groups().at(1).history.places.size(), 1);
}

} // namespace
