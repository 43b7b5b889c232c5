// Kills a process that is backing up a buffer at random moments, and reads what it left.
// The writer is this test program itself, started again with only the hidden writer test.

#include "Core/Documents/EditorDocument.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "support/IsolatedTest.h"
#include "support/ShardShare.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr int editCount = 200;
constexpr const char *folderVariable = "HALVENOR_CRASH_WRITER_FOLDER";
constexpr const char *idVariable = "HALVENOR_CRASH_WRITER_ID";

// A fixed seed and a few kills for every test run; bench/snapshot-store-stress sets others, and
// the writer it starts inherits them.
std::mt19937::result_type seed()
{
    bool isSet = false;
    const int value = qEnvironmentVariableIntValue("HALVENOR_CRASH_SEED", &isSet);
    return isSet ? std::mt19937::result_type(value) : 4'142;
}

int killCount()
{
    bool isSet = false;
    const int value = qEnvironmentVariableIntValue("HALVENOR_CRASH_KILLS", &isSet);
    return isSet ? value : 16;
}

// The kills are dealt out to shards that the test runner can run side by side: each waits
// mostly for its writer's syncs, not for a processor.
constexpr int shardCount = 4;

// The texts the writer goes through, from the first backup to the last; the same in the
// writer and in the test that reads after it. Mostly small edits, now and then a large one, so
// the journal grows past half the text and full writes come between the appends.
QList<QString> scriptedTexts()
{
    std::mt19937 random(seed());
    QString text;
    for (int line = 0; text.size() < 70'000; ++line)
        text += QStringLiteral("line %1 of the buffer, with ü and 😀\n").arg(line);
    QList<QString> texts{text};
    for (int i = 0; i < editCount; ++i) {
        qsizetype location = std::uniform_int_distribution<qsizetype>(0, text.size())(random);
        qsizetype end = std::min(text.size(), location + std::uniform_int_distribution<qsizetype>(0, 40)(random));
        // Whole characters only: half of a surrogate pair has no UTF-8 form.
        if (location < text.size() && text[location].isLowSurrogate())
            --location;
        if (end < text.size() && text[end].isLowSurrogate())
            ++end;
        const int length = random() % 10 == 0 ? std::uniform_int_distribution(1'000, 3'000)(random)
                                               : std::uniform_int_distribution(0, 30)(random);
        QString inserted;
        for (int c = 0; c < length; ++c)
            inserted += c % 17 == 16 ? QStringLiteral("😎") : QString(QChar(u'a' + (i + c) % 26));
        text.replace(location, end - location, inserted);
        texts.append(text);
    }
    return texts;
}

// The writer: backs up every scripted text of one buffer, now and then waiting for the writes
// and reporting how many are then safe on disk.
TEST(SessionSnapshotStoreCrashWriter, DISABLED_Writer)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by the crash test";
    const QList<QString> texts = scriptedTexts();
    SessionSnapshotStore store(folder);
    EditorDocument document(QUuid::fromString(qEnvironmentVariable(idVariable)), 1, std::nullopt,
                            DocumentOrigin::editable());
    const auto report = [&store](int confirmed) {
        store.waitForWrites();
        std::printf("confirmed %d\n", confirmed);
        std::fflush(stdout);
    };
    document.textStorage().setString(texts.first());
    store.backUp(document);
    report(0);
    for (int i = 1; i <= editCount; ++i) {
        // Replaces the differing middle, so the document journals one edit per text.
        const QString &before = texts[i - 1], &after = texts[i];
        qsizetype head = 0;
        while (head < before.size() && head < after.size() && before[head] == after[head])
            ++head;
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < after.size() - head
               && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        document.textStorage().replaceCharacters({head, before.size() - head - tail},
                                                 after.mid(head, after.size() - head - tail)).value();
        store.backUp(document);
        if (i % 3 == 0 || i == editCount)
            report(i);
    }
}

class SessionSnapshotStoreCrashTest : public IsolatedTest, public testing::WithParamInterface<int> {};

TEST_P(SessionSnapshotStoreCrashTest, AKilledWriterLeavesAPrefixOfItsEditsAndNothingItConfirmed)
{
    const int shard = GetParam();
    const QList<QString> texts = scriptedTexts();
    std::mt19937 random(seed() + 1 + shard);
    std::chrono::microseconds runTime{0};

    for (int round = 0, kills = shardShare(killCount(), shard, shardCount); round <= kills; ++round) {
        const QString folder = pathFor(QStringLiteral("round-%1").arg(round));
        const QUuid id = QUuid::createUuid();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(folderVariable, folder);
        environment.insert(idVariable, id.toString());
        QProcess writer;
        writer.setProcessEnvironment(environment);
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=SessionSnapshotStoreCrashWriter.DISABLED_Writer", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(writer.waitForStarted(10'000)) << writer.errorString().toStdString();

        QByteArray output;
        while (!output.contains("confirmed 0\n") && writer.waitForReadyRead(30'000))
            output += writer.readAllStandardOutput();
        ASSERT_TRUE(output.contains("confirmed 0\n")) << output.constData();
        const auto started = std::chrono::steady_clock::now();
        if (round == 0) {
            // The first round runs to the end, to learn how long the kills may wait.
            ASSERT_TRUE(writer.waitForFinished(60'000));
            runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<qint64>(0, runTime.count())(random)));
            writer.kill(); // SIGKILL
            ASSERT_TRUE(writer.waitForFinished(10'000));
        }
        output += writer.readAllStandardOutput();

        int confirmed = 0;
        const QRegularExpression line(QStringLiteral("^confirmed (\\d+)$"), QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(QString::fromUtf8(output)); match.hasNext();)
            confirmed = match.next().captured(1).toInt();

        const SessionSnapshotStore reader(folder);
        const std::optional<QString> text = reader.text(id);
        ASSERT_TRUE(text) << "round " << round << ", seed " << seed() << ", shard " << shard;
        EXPECT_EQ(reader.text(id), text) << "reading again reads the same";
        const auto reached = std::find(texts.cbegin() + confirmed, texts.cend(), *text);
        EXPECT_NE(reached, texts.cend()) << "seed " << seed() << ", shard " << shard << ", round " << round << ": not a prefix of the edits at or after "
                                         << confirmed << " confirmed";
        if (round == 0) {
            EXPECT_EQ(*text, texts.last());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SessionSnapshotStoreCrashTest, testing::Range(0, shardCount));

} // namespace
