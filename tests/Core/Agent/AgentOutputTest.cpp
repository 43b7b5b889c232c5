/*
 * Checks how the bytes an agent writes become events, whatever way the reads cut them. Standard
 * output is gathered until a line feed completes a line, and overlong lines are skipped. Standard
 * error is kept as text up to a limit, a whole read at a time.
 */
#include "Core/Agent/AgentOutput.h"

#include "AgentEventText.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace AgentOutputTests {

// A complete line of 60 bytes without its line feed. It gives exactly one event, so tests can
// count lines by counting events.
QByteArray interrupted()
{
    return R"({"type":"control_response","response":{"subtype":"success"}})";
}

QStringList described(const QList<AgentEvent> &events)
{
    QStringList texts;
    for (const AgentEvent &event : events)
        texts << AgentEventText::describe(event);
    return texts;
}

TEST(AgentOutputTest, CutsLinesAcrossReads)
{
    const QString one = AgentEventText::describe(AgentStream::event(interrupted()));
    ASSERT_EQ(one, QStringLiteral("interrupted"));
    struct Case {
        const char *name;
        QList<QByteArray> reads;
        // One list for each read, so an event that comes a read too early or too late fails even
        // if the total is right.
        QList<QStringList> perRead;
    };
    const QByteArray line = interrupted();
    const QList<Case> cases = {
        {"three lines and the start of a fourth",
         {line + '\n' + line + '\n' + line + '\n' + line.first(10), line.sliced(10) + '\n'},
         {{one, one, one}, {one}}},
        {"empty and ignored lines", {"\n\nnot json\n{}\n"}, {{}}},
        {"a line over three reads", {line.first(5), line.sliced(5, 5), line.sliced(10) + "\n"}, {{}, {}, {one}}},
        {"a carriage return stays on the line", {line + "\r\n"}, {{one}}},
        {"no line feed yet", {line}, {{}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new object for each case, because an unfinished line is carried over to the next read.
        AgentOutput output;
        QList<QStringList> got;
        for (const QByteArray &read : testCase.reads)
            got << described(output.consume(read));
        EXPECT_EQ(got, testCase.perRead);
    }
}

TEST(AgentOutputTest, SkipsALineLongerThanItsLimitUpToItsEnd)
{
    // The limit leaves room for the 60 bytes of the good line.
    AgentOutput output(64);
    const QByteArray line = interrupted();
    EXPECT_TRUE(output.consume(QByteArray(50, 'x')).isEmpty());
    // Now 100 bytes without a line feed, past the limit of 64. What follows up to the next line
    // feed belongs to the same line and must go too, short as it is.
    EXPECT_TRUE(output.consume(QByteArray(50, 'y')).isEmpty());
    // The rest of the long line goes; the next line is read as usual.
    EXPECT_EQ(described(output.consume(QByteArray("zzz" + interrupted().first(10) + "\n" + line + "\n"))), QStringList{"interrupted"});
    // The same rule when the long line and its end come in a single read.
    EXPECT_EQ(described(output.consume(QByteArray(QByteArray(70, 'w') + '\n' + line + '\n'))), QStringList{"interrupted"});
}

TEST(AgentOutputTest, KeepsStandardErrorUntilTheReadThatCrossesItsLimit)
{
    AgentOutput output;
    qsizetype written = 0;
    while (written < 70'000) {
        // The last read is the shorter rest: 17 full reads make 69,632 bytes, which leaves 368.
        const qsizetype size = std::min<qsizetype>(4096, 70'000 - written);
        output.collectError(QByteArray(size, 'e'));
        written += size;
    }
    // 16 reads of 4,096 bytes reach 65,536 exactly; the 17th is dropped.
    EXPECT_EQ(output.errors().size(), 16 * 4096);

    AgentOutput undecodable;
    undecodable.collectError("fine\n");
    // These bytes are not UTF-8, so this read is left out whole, while the reads around it stay.
    undecodable.collectError("\xff\xfe broken\n");
    undecodable.collectError("also fine\n");
    EXPECT_EQ(undecodable.errors(), QStringLiteral("fine\nalso fine\n"));
}

} // namespace AgentOutputTests
