#include "Core/Plugins/WebImportProgram.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int giveUpMs = 30'000;

// A stand-in for the import program that keeps its input line and its arguments beside it,
// then does what `body` says.
class WebImportProgramTest : public IsolatedTest {
protected:
    QString program(const QByteArray &body)
    {
        const QString path = pathFor(u"import-program"_qs);
        writeTestFile(path, "#!/bin/sh\nread -r line\nprintf '%s' \"$line\" > \"$0.input\"\necho $# > \"$0.arguments\"\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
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

TEST_F(WebImportProgramTest, theNameGoesInAndThePrintedPageComesBack)
{
    const QString path = program("echo '{\"text\":\"### Hi\",\"title\":\"T\",\"url\":\"http://127.0.0.1/\",\"format\":\"markdown\"}'\n");
    WebImportProgram presenter(path);
    Outcome outcome;
    presenter.present(u"--remote-debugging-port=9222\nSecond line"_qs, recorder(outcome));
    ASSERT_TRUE(awaitCall(outcome));
    ASSERT_TRUE(outcome.page.has_value());
    EXPECT_EQ(outcome.page->value(u"text"_qs).toString(), u"### Hi"_qs);
    EXPECT_EQ(readTestFile(path + u".input"_qs), R"({"plugin":"--remote-debugging-port=9222\nSecond line"})");
    EXPECT_EQ(readTestFile(path + u".arguments"_qs), "0\n");
    QTest::qWait(0);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(presenter.isRunning());
}

TEST_F(WebImportProgramTest, anEndWithoutAPageGivesNothing)
{
    const QByteArray bodies[] = {
        "exit 0\n",                                  // the window was closed
        "echo '{\"text\":\"half' \nkill -SEGV $$\n", // a crash, whatever it printed first
        "echo 'not json'\n",
        "echo '{\"text\":\"x\"}'\nexit 3\n",
    };
    for (const QByteArray &body : bodies) {
        WebImportProgram presenter(program(body));
        Outcome outcome;
        presenter.present(u"Probe"_qs, recorder(outcome));
        ASSERT_TRUE(awaitCall(outcome)) << body.toStdString();
        EXPECT_FALSE(outcome.page.has_value()) << body.toStdString();
        EXPECT_EQ(outcome.calls, 1);
    }
}

TEST_F(WebImportProgramTest, oneImportAtATimeAndQuittingEndsIt)
{
    auto presenter = std::make_unique<WebImportProgram>(program("sleep 600\n"));
    Outcome first;
    Outcome second;
    presenter->present(u"First"_qs, recorder(first));
    presenter->present(u"Second"_qs, recorder(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.page.has_value());
    EXPECT_EQ(first.calls, 0);
    EXPECT_TRUE(presenter->isRunning());
    presenter.reset();
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(first.page.has_value());
}

TEST_F(WebImportProgramTest, aProgramThatCannotStartGivesNothingAtOnce)
{
    WebImportProgram presenter(pathFor(u"missing-program"_qs));
    Outcome outcome;
    presenter.present(u"Probe"_qs, recorder(outcome));
    QTest::qWait(0);
    // posix_spawn reports a missing program either at once or as an exit status of 127.
    ASSERT_TRUE(awaitCall(outcome));
    EXPECT_FALSE(outcome.page.has_value());
    EXPECT_EQ(outcome.calls, 1);
}

} // namespace
