#include "Core/Plugins/WebImportProgram.h"

#include "support/IsolatedTest.h"
#include "support/ProcessGroups.h"
#include "support/TestFiles.h"
#include "support/WarningCounter.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int giveUpMs = 30'000;

using EndWatch = WebImportProgram::EndWatch;

const QByteArray printedPage = "echo '{\"text\":\"### Hi\",\"title\":\"T\",\"url\":\"http://127.0.0.1/\",\"format\":\"markdown\"}'\n";

// A stand-in for the import program that keeps its input line and its arguments beside it,
// then does what `body` says. Every test runs with the program's end seen through a pidfd and
// again by looking for it, as on a kernel without pidfds.
class WebImportProgramTest : public IsolatedTest, public ::testing::WithParamInterface<EndWatch> {
protected:
    QString program(const QByteArray &body)
    {
        const QString path = pathFor(u"import-program"_qs);
        writeTestFile(path, "#!/bin/sh\nread -r line\nprintf '%s' \"$line\" > \"$0.input\"\necho $# > \"$0.arguments\"\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    std::unique_ptr<WebImportProgram> presenter(const QByteArray &body)
    {
        return std::make_unique<WebImportProgram>(program(body), GetParam());
    }

    struct Outcome {
        int calls = 0;
        std::optional<QVariantMap> page;
    };

    static PluginWebImport::Completion recorder(Outcome &outcome)
    {
        return [&outcome](const std::optional<QVariantMap> &page) {
            ++outcome.calls;
            outcome.page = page;
        };
    }

    static bool awaitCall(const Outcome &outcome)
    {
        return QTest::qWaitFor([&outcome] { return outcome.calls > 0; }, giveUpMs);
    }
};

TEST_P(WebImportProgramTest, theNameGoesInAndThePrintedPageComesBack)
{
    const auto importer = presenter(printedPage);
    Outcome outcome;
    WarningCounter warnings;
    importer->present(u"--remote-debugging-port=9222\nSecond line"_qs, recorder(outcome));
    ASSERT_TRUE(awaitCall(outcome));
    ASSERT_TRUE(outcome.page.has_value());
    EXPECT_EQ(outcome.page->value(u"text"_qs).toString(), u"### Hi"_qs);
    const QString path = pathFor(u"import-program"_qs);
    EXPECT_EQ(readTestFile(path + u".input"_qs), R"({"plugin":"--remote-debugging-port=9222\nSecond line"})");
    EXPECT_EQ(readTestFile(path + u".arguments"_qs), "0\n");
    QTest::qWait(0);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(importer->isRunning());
    EXPECT_EQ(warnings.count(), 0);
}

TEST_P(WebImportProgramTest, theLongestNameArrivesWholeAndALongerOneCut)
{
    // Each control character takes six bytes in the line: the most a name can weigh.
    const QString name(WebImportProgram::nameLimit + 5, QChar(1));
    const auto importer = presenter(printedPage);
    Outcome outcome;
    importer->present(name, recorder(outcome));
    ASSERT_TRUE(awaitCall(outcome));
    EXPECT_TRUE(outcome.page.has_value());
    QByteArray expected = R"({"plugin":")";
    for (qsizetype index = 0; index < WebImportProgram::nameLimit; ++index)
        expected += "\\u0001";
    EXPECT_EQ(readTestFile(pathFor(u"import-program.input"_qs)), expected + R"("})");
}

TEST_P(WebImportProgramTest, anEndWithoutAPageGivesNothingAndACrashIsLogged)
{
    const struct {
        QByteArray body;
        bool logged;
    } ends[] = {
        {"exit 0\n", false},                                  // the window was closed
        {"echo '{\"text\":\"half' \nkill -SEGV $$\n", true}, // a crash, whatever it printed first
        {"echo 'not json'\n", true},
        {"echo '{\"text\":\"x\"}'\nexit 3\n", true},
    };
    for (const auto &end : ends) {
        const auto importer = presenter(end.body);
        Outcome outcome;
        WarningCounter warnings;
        importer->present(u"Probe"_qs, recorder(outcome));
        ASSERT_TRUE(awaitCall(outcome)) << end.body.toStdString();
        EXPECT_FALSE(outcome.page.has_value()) << end.body.toStdString();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(warnings.count() > 0, end.logged) << end.body.toStdString();
    }
}

TEST_P(WebImportProgramTest, oneImportAtATimeAndQuittingEndsIt)
{
    auto importer = presenter("sleep 600\n");
    Outcome first;
    Outcome second;
    importer->present(u"First"_qs, recorder(first));
    importer->present(u"Second"_qs, recorder(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.page.has_value());
    EXPECT_EQ(first.calls, 0);
    EXPECT_TRUE(importer->isRunning());
    importer.reset();
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(first.page.has_value());
}

TEST_P(WebImportProgramTest, aProgramThatCannotStartGivesNothingAtOnce)
{
    WebImportProgram importer(pathFor(u"missing-program"_qs), GetParam());
    Outcome outcome;
    importer.present(u"Probe"_qs, recorder(outcome));
    QTest::qWait(0);
    // posix_spawn reports a missing program either at once or as an exit status of 127.
    ASSERT_TRUE(awaitCall(outcome));
    EXPECT_FALSE(outcome.page.has_value());
    EXPECT_EQ(outcome.calls, 1);
}

TEST_P(WebImportProgramTest, aHelperHoldingTheOutputOpenDoesNotHoldTheEndBack)
{
    // As the browser engine's helpers may: the program has ended, its output has not.
    const auto importer = presenter("sleep 600 &\necho \"$!.\" > \"$0.helper\"\n" + printedPage);
    Outcome outcome;
    importer->present(u"Probe"_qs, recorder(outcome));
    const pid_t helper = ProcessGroups::awaitWrittenNumber(pathFor(u"import-program.helper"_qs));
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(awaitCall(outcome));
    ASSERT_TRUE(outcome.page.has_value());
    EXPECT_EQ(outcome.page->value(u"text"_qs).toString(), u"### Hi"_qs);
    // The helper went with the program's group.
    EXPECT_TRUE(QTest::qWaitFor([helper] { return ::kill(helper, 0) != 0; }, giveUpMs));
}

TEST_P(WebImportProgramTest, anOutputClosedBeforeTheEndKeepsTheEditorTurning)
{
    // The program prints the page, closes its output and goes on until the test lets it end
    // (or 30 s have passed, should the editor wait for it meanwhile).
    const auto importer = presenter(printedPage + "exec >&-\necho \"$$.\" > \"$0.closed\"\nturns=0\n"
                                                  "while [ ! -e \"$0.go\" ] && [ $turns -lt 3000 ]; do\n"
                                                  "  sleep 0.01; turns=$((turns + 1))\ndone\n");
    Outcome outcome;
    importer->present(u"Probe"_qs, recorder(outcome));
    ASSERT_GT(ProcessGroups::awaitWrittenNumber(pathFor(u"import-program.closed"_qs)), 0);
    // Turns of the event loop go on while it runs: the end of its output is not its end.
    for (int turn = 0; turn < 5; ++turn)
        QTest::qWait(WebImportProgram::lookIntervalMs);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_TRUE(importer->isRunning());
    writeTestFile(pathFor(u"import-program.go"_qs), "");
    ASSERT_TRUE(awaitCall(outcome));
    ASSERT_TRUE(outcome.page.has_value());
    EXPECT_EQ(outcome.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(EndWatches, WebImportProgramTest, ::testing::Values(EndWatch::pidfd, EndWatch::looking),
                         [](const ::testing::TestParamInfo<EndWatch> &info) {
                             return info.param == EndWatch::pidfd ? "throughAPidfd" : "byLooking";
                         });

} // namespace
