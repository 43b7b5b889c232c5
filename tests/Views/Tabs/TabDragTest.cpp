// Tabs dragged within a strip, to another pane and to an empty pane. The offscreen platform
// runs no drag session, so the drag events are delivered as the window would deliver them:
// to the widget under the pointer that takes drops.

#include "Views/EditorAreaFixture.h"

#include "Core/Panes/TabDragState.h"
#include "Views/EditorArea/EmptyPaneView.h"
#include "Editor/EditorContainerView.h"
#include "Views/Tabs/TabGlyphButton.h"
#include "Views/Tabs/TabItemView.h"
#include "Views/Tabs/TabStripView.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

class TabDragTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        EditorAreaFixture::SetUp();
        for (const char *name : {"A", "B", "C", "D"})
            documents << &file(QString::fromLatin1(name));
    }

    EditorDocument &doc(char letter) { return *documents.at(letter - 'A'); }


    TabItemView *tab(qsizetype paneIndex, qsizetype tabIndex) { return pane(paneIndex)->tabStrip()->tabs().at(tabIndex); }

    // The widget that takes drops at `point` of `under`, as the window would find it.
    static QWidget *dropTarget(QWidget *under, QPoint point)
    {
        QWidget *found = under->childAt(point);
        for (QWidget *widget = found ? found : under; widget; widget = widget->parentWidget())
            if (widget->acceptDrops())
                return widget;
        return nullptr;
    }

    // Moves a drag of `data` onto the middle of `over`; true when a target accepts it.
    bool dragOnto(QWidget *over, QMimeData &data)
    {
        const QPoint point = over->rect().center();
        current = dropTarget(over, point);
        if (!current)
            return false;
        const QPoint at = over->mapTo(current, point);
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
        enter.ignore();
        QApplication::sendEvent(current, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
        move.ignore();
        QApplication::sendEvent(current, &move);
        EXPECT_EQ(move.dropAction(), Qt::MoveAction);
        settle();
        return true;
    }

    void drop(QMimeData &data)
    {
        ASSERT_NE(current, nullptr);
        QDropEvent dropped(QPointF(current->rect().center()), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(current, &dropped);
        settle();
    }

    // A tab drag of `letter` as the strip begins one, with its data.
    std::unique_ptr<QMimeData> begin(char letter, qsizetype fromPane)
    {
        workspace->tabDrag().begin(doc(letter).id(), fromPane);
        return std::unique_ptr<QMimeData>(TabDropDelegate::dragData(doc(letter).id()));
    }

    void place(const QStringList &panes)
    {
        workspace->setLayout(panes.size() == 1 ? SplitLayout::single : SplitLayout::twoColumns);
        for (qsizetype index = 0; index < panes.size(); ++index)
            for (const QString &name : panes.at(index).split(u' ', Qt::SkipEmptyParts))
                workspace->insert(doc(name.at(0).toLatin1()).id(), index, std::nullopt);
        workspace->activateGroup(0);
    }

    QList<EditorDocument *> documents;
    QPointer<QWidget> current;
};

TEST_F(TabDragTest, WithinAStripTheTabMovesAsThePointerEntersOtherTabs)
{
    place({"A B C D"});
    workspace->select(doc('A'));
    auto data = begin('A', 0);
    ASSERT_TRUE(dragOnto(tab(0, 2), *data));
    EXPECT_EQ(describe(), QStringList{"B C A* D"});
    ASSERT_TRUE(dragOnto(tab(0, 2), *data)); // its own place now
    EXPECT_EQ(describe(), QStringList{"B C A* D"});
    ASSERT_TRUE(dragOnto(pane(0)->tabStrip()->newFileButton(), *data)); // the strip's empty part
    EXPECT_EQ(describe(), QStringList{"B C D A*"});
    ASSERT_TRUE(dragOnto(tab(0, 0), *data));
    drop(*data);
    EXPECT_EQ(describe(), QStringList{"A* B C D"});
    EXPECT_FALSE(workspace->tabDrag().documentID());
    EXPECT_FALSE(workspace->tabDrag().sourceGroupIndex());
}

TEST_F(TabDragTest, IntoAnotherPaneTheTabTakesItsViewAlong)
{
    place({"A B", "C D"});
    workspace->select(doc('A'));
    EditorSession *dragged = pane(0)->hostedSession();
    ASSERT_NE(dragged, nullptr);
    auto data = begin('A', 0);
    ASSERT_TRUE(dragOnto(tab(1, 1), *data));
    EXPECT_EQ(describe(), (QStringList{"B*", "C A* D"}));
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
    drop(*data);
    EXPECT_EQ(pane(1)->hostedSession(), dragged);
    EXPECT_TRUE(pane(1)->isAncestorOf(dragged->containerView()));
    EXPECT_EQ(&pane(0)->hostedSession()->document(), &doc('B'));

    // Into a pane that already shows the document: one tab there, and the session carried in
    // replaces the one it had.
    workspace->clone(doc('B').id(), 1);
    workspace->select(doc('B'));
    auto again = begin('B', 0);
    ASSERT_TRUE(dragOnto(tab(1, 0), *again));
    drop(*again);
    EXPECT_EQ(describe(), (QStringList{"", "C A D B*"}));
}

TEST_F(TabDragTest, IntoAnEmptyPane)
{
    place({"A B", ""});
    auto data = begin('B', 0);
    ASSERT_EQ(pane(1)->contentKind(), PaneContent::Kind::empty);
    ASSERT_TRUE(dragOnto(pane(1)->emptyPane(), *data));
    drop(*data);
    EXPECT_EQ(describe(), (QStringList{"A*", "B*"}));
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
    EXPECT_EQ(pane(1)->contentKind(), PaneContent::Kind::editor);
}

TEST_F(TabDragTest, OnlyThisWindowsTabDragsAreTaken)
{
    place({"A B"});
    QMimeData outside;
    outside.setText(QStringLiteral("some text"));
    EXPECT_FALSE(dragOnto(tab(0, 0), outside));
    EXPECT_FALSE(dragOnto(pane(0)->tabStrip(), outside));

    // Files and text are refused even while a tab is on its way; and a tab drag is no text
    // for the editor to insert.
    auto data = begin('A', 0);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pathFor(QStringLiteral("A")))});
    EXPECT_FALSE(dragOnto(tab(0, 1), files));
    EXPECT_FALSE(dragOnto(tab(0, 1), outside));
    EXPECT_FALSE(data->hasText());
    ASSERT_TRUE(dragOnto(tab(0, 1), *data));
    drop(*data);
    // After the drop the record is clear, so outside text is refused again.
    EXPECT_FALSE(dragOnto(tab(0, 0), outside));
    EXPECT_EQ(describe(), QStringList{"B A*"});
}

TEST_F(TabDragTest, ADragThatEndsNowhereIsForgotten)
{
    place({"A B"});
    QSignalSpy began(&workspace->tabDrag(), &TabDragState::documentIDChanged);
    TabItemView *dragged = tab(0, 1);
    // The offscreen drag session ends at once without a drop, as a cancelled drag does.
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(dragged, QPoint(20 + 4 * QApplication::startDragDistance(), 10));
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(20 + 4 * QApplication::startDragDistance(), 10));
    ASSERT_GE(began.count(), 2);
    EXPECT_FALSE(workspace->tabDrag().documentID());
    EXPECT_FALSE(workspace->tabDrag().sourceGroupIndex());
    EXPECT_EQ(describe(), QStringList{"A B*"}) << "nothing moved, and the release was no click";
}

} // namespace
