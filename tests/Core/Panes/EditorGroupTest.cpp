/*
 * Pins down the small value types behind the editor panes: the split layouts with their stored
 * names, the equality of editor groups, and the signals of a tab drag. Layouts are checked against
 * a table in both directions, groups by changing one field of a copy at a time, and the drag by
 * writing down its signals in the order they arrive.
 */
#include "Core/Panes/EditorGroup.h"
#include "Core/Panes/SplitLayout.h"
#include "Core/Panes/TabDragState.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(EditorGroupTest, SplitLayoutNamesAndPanes)
{
    const struct {
        SplitLayout layout;
        const char *name;
        qint64 panes;
    } rows[] = {
        {SplitLayout::single, "single", 1},       {SplitLayout::twoColumns, "twoColumns", 2},
        {SplitLayout::threeColumns, "threeColumns", 3}, {SplitLayout::twoRows, "twoRows", 2},
        {SplitLayout::grid, "grid", 4},
    };
    // Guards the indexing below and makes a newly added layout fail until it has a row. Rows are
    // compared by index, so the order of allCases is checked too.
    ASSERT_EQ(std::size(rows), SplitLayouts::allCases.size());
    for (size_t index = 0; index < std::size(rows); ++index) {
        const auto &row = rows[index];
        EXPECT_EQ(SplitLayouts::allCases[index], row.layout);
        EXPECT_EQ(SplitLayouts::rawValue(row.layout), QString::fromLatin1(row.name));
        EXPECT_EQ(SplitLayouts::fromRawValue(QString::fromLatin1(row.name)), row.layout);
        EXPECT_EQ(SplitLayouts::paneCount(row.layout), row.panes);
    }
    // Names must match exactly: a capital letter or a lost final "s" gives no layout, not a
    // nearest guess.
    for (const char *unknown : {"Grid", "twoColumn", ""})
        EXPECT_EQ(SplitLayouts::fromRawValue(QString::fromLatin1(unknown)), std::nullopt) << unknown;
}

TEST(EditorGroupTest, GroupsAreEqualOnlyInAllFourFields)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const EditorGroup group{QUuid::createUuid(), {first, second}, first, {}};

    // Each copy differs from the original in one field, so an equality that ignored that field
    // would be caught by its own copy.
    EditorGroup otherPane = group;
    otherPane.id = QUuid::createUuid();
    EditorGroup reordered = group;
    reordered.documentIDs = {second, first};
    EditorGroup unselected = group;
    unselected.selectedID.reset();
    EditorGroup travelled = group;
    travelled.history.record({first, std::nullopt});

    EXPECT_EQ(group, EditorGroup(group));
    for (const EditorGroup *other : {&otherPane, &reordered, &unselected, &travelled})
        EXPECT_NE(group, *other);

    // A default group gets a fresh identifier, so two of them are never equal even though both are
    // empty.
    const EditorGroup added;
    EXPECT_FALSE(added.id.isNull());
    EXPECT_NE(added.id, EditorGroup().id);
    EXPECT_TRUE(added.documentIDs.isEmpty());
    EXPECT_FALSE(added.selectedID);
    EXPECT_EQ(added.history, NavigationHistory());
}

TEST(EditorGroupTest, TabDragBeginsWithTheDocumentThenTheGroup)
{
    TabDragState drag;
    EXPECT_FALSE(drag.documentID());
    EXPECT_FALSE(drag.sourceGroupIndex());

    QStringList heard;
    QObject::connect(&drag, &TabDragState::willChange, &drag, [&] {
        heard.append(QStringLiteral("will change"));
    });
    QObject::connect(&drag, &TabDragState::documentIDChanged, &drag, [&] { heard.append("document"); });
    QObject::connect(&drag, &TabDragState::sourceGroupIndexChanged, &drag, [&] { heard.append("group"); });

    const QUuid dragged = QUuid::createUuid();
    // Gives the group a value first, so that begin has to replace an old index. The signals of
    // this call are then cleared from the list.
    drag.setSourceGroupIndex(0);
    heard.clear();
    drag.begin(dragged, 2);
    EXPECT_EQ(drag.documentID(), dragged);
    EXPECT_EQ(drag.sourceGroupIndex(), 2);
    // The general signal comes before each field's own one, so a single begin is heard as two
    // pairs and not as one combined change.
    EXPECT_EQ(heard, QStringList({"will change", "document", "will change", "group"}));
}

} // namespace
