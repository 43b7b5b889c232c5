#include "Core/Terminals/TerminalGroups.h"

#include "TerminalNotation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace TerminalNotation;

// Runs one operation written as text ("join A B", "place A -", "moveGroup A 1", "canJoin A B")
// and returns a query's answer, or "" for an operation that changes the groups. "-" is no id.
QString applyToGroups(TerminalGroups &groups, const QString &operation)
{
    const QStringList words = operation.split(u' ');
    const QString &name = words[0];
    const auto id = [&](qsizetype index) { return terminal(words[index][0]); };
    const auto optionalID = [&](qsizetype index) {
        return words[index] == u"-" ? std::nullopt : std::optional(id(index));
    };
    if (name == u"allIDs")
        return letters(groups.allIDs());
    if (name == u"groupIndex") {
        const std::optional<qsizetype> index = groups.groupIndex(id(1));
        return index ? QString::number(*index) : QStringLiteral("-");
    }
    if (name == u"canJoin")
        return groups.canJoin(id(1), id(2)) ? QStringLiteral("true") : QStringLiteral("false");
    if (name == u"show")
        groups.show(id(1));
    else if (name == u"split")
        groups.split(id(1));
    else if (name == u"remove")
        groups.remove(id(1));
    else if (name == u"join")
        groups.join(id(1), id(2));
    else if (name == u"separate")
        groups.separate(id(1));
    else if (name == u"place")
        groups.place(id(1), optionalID(2));
    else if (name == u"moveGroup")
        groups.moveGroup(id(1), words[2].toLongLong());
    else
        ADD_FAILURE() << "no operation " << name.toStdString();
    return {};
}

TEST(TerminalGroupsTest, Operations)
{
    const QString farAway = QString::number(std::numeric_limits<qsizetype>::max());
    const QString farBack = QString::number(std::numeric_limits<qsizetype>::min());
    const struct {
        QString before;
        QString operation;
        QString after;
        QString answer = {};
    } cases[] = {
        {"(A*) >(B | C*)", "allIDs", "(A*) >(B | C*)", "A B C"},
        {"(A*) >(B | C*)", "groupIndex C", "(A*) >(B | C*)", "1"},
        {"(A*) >(B | C*)", "groupIndex D", "(A*) >(B | C*)", "-"},

        // A terminal in no group gets a new active group at the end; one in a group is
        // focused there and its group comes on screen.
        {"", "show A", ">(A*)"},
        {">(A*)", "show B", "(A*) >(B*)"},
        {"(A* | B) >(C*)", "show B", ">(A | B*) (C*)"},

        {">(A*)", "split B", ">(A | B*)"},
        {"(A*) >(B | C D*)", "split E", "(A*) (B | C D*) >(E*)"},
        {"", "split A", ">(A*)"},
        {"(A*) >(B*)", "split A", "(A*) >(B*)"},
        {"(A*) @5", "split B", "(A*) >(B*)"},

        // Dropping a group before the active one keeps the same group on screen; dropping the
        // active last group puts the new last group on screen.
        {"(A*) (B*) >(C*)", "remove A", "(B*) >(C*)"},
        {"(A*) >(B*) (C*) (D*)", "remove A", ">(B*) (C*) (D*)"},
        {"(A*) (B*) >(C*) (D*)", "remove B", "(A*) >(C*) (D*)"},
        {"(A*) >(B*) (C*) (D*)", "remove C", "(A*) >(B*) (D*)"},
        {"(A*) (B*) >(C*)", "remove C", "(A*) >(B*)"},
        {">(A*) (B*) (C*)", "remove C", ">(A*) (B*)"},
        {">(A | B*)", "remove B", ">(A*)"},
        {">(A*)", "remove A", ""},
        {">(A*)", "remove B", ">(A*)"},

        {"(A*) >(B | C*)", "canJoin A B", "(A*) >(B | C*)", "true"},
        {"(A*) >(B | C D*)", "canJoin A B", "(A*) >(B | C D*)", "false"},
        {"(A*) >(B | C*)", "canJoin B C", "(A*) >(B | C*)", "false"},
        {"(A*) >(B*)", "canJoin A A", "(A*) >(B*)", "false"},
        {"(A*) >(B*)", "canJoin A D", "(A*) >(B*)", "false"},
        {"(A*) >(B*)", "canJoin D A", "(A*) >(B*)", "false"},

        // The joined terminal lands beside the one it was dropped on.
        {"(A*) >(B | C*)", "join A B", ">(B A* | C)"},
        {">(A*) (B*)", "join A B", ">(B | A*)"},
        {">(A | B*) (C*)", "join B C", "(A*) >(C | B*)"},
        {"(A*) >(B | C D*)", "join A B", "(A*) >(B | C D*)"},
        {"(A*) >(B | C*)", "join B C", "(A*) >(B | C*)"},

        {">(A | B*)", "separate A", "(B*) >(A*)"},
        {">(A | B*) (C*)", "separate B", "(A*) >(B*) (C*)"},
        {"(A*) >(B*)", "separate A", "(A*) >(B*)"},
        {">(A*)", "separate D", ">(A*)"},

        // A terminal alone in the group already just before the place asked for stays put.
        {"(B*) >(A*)", "place A -", "(B*) >(A*)"},
        {">(A*) (B*)", "place A B", ">(A*) (B*)"},
        {">(A* | B)", "place A -", "(B*) >(A*)"},
        {"(B*) >(A*)", "place A B", ">(A*) (B*)"},
        {">(A*) (B*) (C*)", "place A -", "(B*) (C*) >(A*)"},
        {"(A*) (B*) >(C*)", "place C D", "(A*) (B*) >(C*)"},
        {"(A* | B) (C*)", "place B D", "(A*) (C*) >(B*)"},
        {"(A* | B)", "place A B", ">(A*) (B*)"},
        {"(A*) >(B*)", "place A A", "(A*) >(B*)"},
        {"(A*) >(B*)", "place D A", "(A*) >(B*)"},

        // The same group stays on screen wherever it moves.
        {"(A*) >(B*) (C*)", "moveGroup A 1", ">(B*) (A*) (C*)"},
        {"(A*) >(B*) (C*)", "moveGroup B 1", "(A*) (C*) >(B*)"},
        {"(A*) >(B*) (C*)", "moveGroup A 2", "(C*) >(B*) (A*)"},
        {"(A*) >(B*)", "moveGroup A -1", "(A*) >(B*)"},
        {"(A*) >(B*)", "moveGroup B 1", "(A*) >(B*)"},
        {"(A*) >(B*)", "moveGroup A " + farAway, "(A*) >(B*)"},
        {"(A*) >(B*)", "moveGroup B " + farBack, "(A*) >(B*)"},
        {"(A*) >(B*)", "moveGroup D 1", "(A*) >(B*)"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(QString(testCase.before + " / " + testCase.operation).toStdString());
        TerminalGroups groups = TerminalNotation::groups(testCase.before);
        EXPECT_EQ(applyToGroups(groups, testCase.operation).toStdString(), testCase.answer.toStdString());
        EXPECT_EQ(writtenGroups(groups).toStdString(), testCase.after.toStdString());
    }
}

} // namespace
