#include "Core/Terminals/TerminalPanes.h"

#include "TerminalNotation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace TerminalNotation;

// Runs one operation written as text ("split B", "remove A F", "move C -2", "canSplit") and
// returns a query's answer, or "" for an operation that changes the panes.
QString applyToPanes(TerminalPanes &panes, const QString &operation)
{
    const QStringList words = operation.split(u' ');
    const QString &name = words[0];
    const auto id = [&](qsizetype index) { return terminal(words[index][0]); };
    if (name == u"ids")
        return letters(panes.ids());
    if (name == u"canSplit")
        return panes.canSplit() ? QStringLiteral("true") : QStringLiteral("false");
    if (name == u"idAfterFocused")
        return letter(panes.idAfterFocused());
    if (name == u"show")
        panes.show(id(1));
    else if (name == u"split")
        panes.split(id(1));
    else if (name == u"remove")
        panes.remove(id(1), words.size() > 2 ? std::optional(id(2)) : std::nullopt);
    else if (name == u"focus")
        panes.focus(id(1));
    else if (name == u"move")
        panes.move(id(1), words[2].toLongLong());
    else
        ADD_FAILURE() << "no operation " << name.toStdString();
    return {};
}

TEST(TerminalPanesTest, Operations)
{
    const QString farAway = QString::number(std::numeric_limits<qsizetype>::max());
    const QString farBack = QString::number(std::numeric_limits<qsizetype>::min());
    const struct {
        QString before;
        QString operation;
        QString after;
        QString answer = {};
    } cases[] = {
        {"A | B C*", "ids", "A | B C*", "A B C"},
        {"", "ids", "", ""},

        // A single terminal splits side by side, then the focused column stacks, up to three.
        {"", "show A", "A*"},
        {"A*", "split B", "A | B*"},
        {"A | B*", "split C", "A | B C*"},
        {"A* | B", "split C", "A C* | B"},
        {"A | B C*", "split D", "A | B C*"},
        {"A* | B", "split B", "A* | B"},
        {"", "split A", ""},
        {"A*", "canSplit", "A*", "true"},
        {"A | B C*", "canSplit", "A | B C*", "false"},
        {"", "canSplit", "", "false"},

        // Showing a terminal that is not a pane takes the focused pane's place.
        {"A | B C*", "show D", "A | B D*"},
        {"A | B C*", "show A", "A* | B C"},
        {"A*", "show A", "A*"},

        // The neighbour in the column takes the focus, else the top of the next column, else
        // of the last one.
        {"A | B C*", "remove C", "A | B*"},
        {"A | B*", "remove B", "A*"},
        {"A | B* C", "remove B", "A | C*"},
        {"A B* C", "remove B", "A C*"},
        {"A B C*", "remove C", "A B*"},
        {"A* | B", "remove A", "B*"},
        {"A* | B C", "remove A", "B* C"},
        {"A | B C*", "remove A", "B C*"},
        {"A | B C*", "remove D", "A | B C*"},

        // A fallback fills a group that would be left empty, and only such a group.
        {"A*", "remove A F", "F*"},
        {"A*", "remove A", ""},
        {"A*", "remove A A", ""},
        {"A* | B", "remove A F", "B*"},

        {"A | B*", "focus A", "A* | B"},
        {"A | B*", "focus B", "A | B*"},
        {"A | B*", "focus D", "A | B*"},

        {"A* | B", "move A 1", "B | A*"},
        {"A* | B", "move A -1", "A* | B"},
        {"A* | B", "move A 2", "A* | B"},
        {"A | B C*", "move C -2", "C* | B A"},
        {"A | B C*", "move B 0", "A | B C*"},
        {"A | B C*", "move D 1", "A | B C*"},
        {"A* | B", "move A " + farAway, "A* | B"},
        {"A | B*", "move B " + farBack, "A | B*"},

        {"A | B C*", "idAfterFocused", "A | B C*", "A"},
        {"A* | B C", "idAfterFocused", "A* | B C", "B"},
        {"A*", "idAfterFocused", "A*", "-"},
        {"", "idAfterFocused", "", "-"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(QString(testCase.before + " / " + testCase.operation).toStdString());
        TerminalPanes panes = TerminalNotation::panes(testCase.before);
        EXPECT_EQ(applyToPanes(panes, testCase.operation).toStdString(), testCase.answer.toStdString());
        EXPECT_EQ(writtenPanes(panes).toStdString(), testCase.after.toStdString());
    }
}

// No operation leaves several panes with nothing focused, so showing one more there can only
// come from a value put together by hand: a build with assertions stops at it, and any other
// keeps the panes within the limit by leaving them as they are.
TEST(TerminalPanesTest, ShowingIntoThreeUnfocusedPanesKeepsTheLimit)
{
    TerminalPanes panes = TerminalNotation::panes("A | B C");
#ifdef QT_NO_DEBUG
    panes.show(terminal('D'));
    EXPECT_EQ(writtenPanes(panes).toStdString(), "A | B C");
#else
    EXPECT_DEATH(panes.show(terminal('D')), "ASSERT");
#endif
}

} // namespace
