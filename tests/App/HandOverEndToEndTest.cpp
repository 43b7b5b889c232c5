// Later launches handing their paths to the running program: files it asks about first, and
// folders named as shell completion types them.

#include "EndToEndFixture.h"

#include <csignal>

namespace {

class HandOverEndToEndTest : public EndToEndFixture {
protected:
    // Hands `name` over from a second launch, which ends at once with its answer.
    void handOver(const QString &name)
    {
        launch(second, {name});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }
    // The program's window other than `window`, once it shows: a question has no title of its own.
    std::optional<QString> questionBeside(const QString &window) const
    {
        std::optional<QString> question;
        waitUntil([&] {
            for (const QString &shown : visibleWindows())
                if (shown != window)
                    question = shown;
            return question.has_value();
        });
        return question;
    }
    // Hands `name` over, answers the question it raises with `key` and checks that the program
    // lives on, showing the file when the answer opened it; the window shows "a.txt" after.
    void handOverAndAnswer(const QString &window, const QString &name, const QString &key, bool opens)
    {
        handOver(name);
        const std::optional<QString> question = questionBeside(window);
        ASSERT_TRUE(question) << shownTitles();
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *question}));
        ASSERT_TRUE(display.xdotool({QStringLiteral("key"), key}));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows().contains(*question); })) << shownTitles();
        // Whatever went wrong once the question was answered ends the program right then.
        ASSERT_FALSE(first.waitForFinished(100))
            << (first.exitStatus() == QProcess::CrashExit ? "the program crashed, signal " : "the program ended, status ")
            << first.exitCode() << ": " << first.readAllStandardError().toStdString();
        if (!opens) {
            EXPECT_TRUE(display.windowName(window).startsWith(QStringLiteral("a.txt"))) << display.windowName(window).toStdString();
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return display.windowName(window).startsWith(name + QStringLiteral(" ")); }))
            << display.windowName(window).toStdString();
        // Closed again, so that the next hand-over of it asks again.
        typeInto(window, {QStringLiteral("ctrl+w")});
        ASSERT_TRUE(waitUntil([&] { return display.windowName(window).startsWith(QStringLiteral("a.txt")); }))
            << display.windowName(window).toStdString();
    }
};

// The question runs while the hand-over's connection closes; answering it either way, many
// times over, leaves the program running.
TEST_F(HandOverEndToEndTest, QuestionsAboutHandedOverFilesAreAnsweredEitherWayAndTheProgramRunsOn)
{
    writeFile(QStringLiteral("a.txt"), "first\n");
    QByteArray binary(4096, '\0');
    for (qsizetype index = 0; index < binary.size(); index += 3)
        binary[index] = char(index * 7);
    writeFile(QStringLiteral("some.bin"), binary);
    // Just past the size that asks first; each line its own, so that nothing repeats.
    QByteArray text;
    for (int line = 0; text.size() <= 24 * 1024 * 1024; ++line)
        text += "line " + QByteArray::number(line) + " of a large text file\n";
    writeFile(QStringLiteral("big.txt"), text);
    launch(first, {QStringLiteral("a.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^a\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    // Return is "Open Anyway", Escape is "Cancel".
    const struct {
        const char *name;
        const char *key;
        bool opens;
    } answers[] = {{"some.bin", "Return", true}, {"some.bin", "Escape", false}, {"big.txt", "Return", true}, {"big.txt", "Escape", false}};
    for (int round = 0; round < 20; ++round)
        for (const auto &answer : answers) {
            SCOPED_TRACE(QStringLiteral("round %1, %2 answered with %3").arg(round).arg(answer.name, answer.key).toStdString());
            handOverAndAnswer(*window, QString::fromLatin1(answer.name), QString::fromLatin1(answer.key), answer.opens);
            if (HasFatalFailure())
                return;
        }

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

// "proj/", as shell completion types a folder, names the window after the folder, at start and
// from a later launch.
TEST_F(HandOverEndToEndTest, AFolderNamedWithATrailingSlashTitlesItsWindow)
{
    QDir(work()).mkpath(QStringLiteral("proj"));
    QDir(work()).mkpath(QStringLiteral("other"));
    launch(first, {QStringLiteral("proj/")});
    ASSERT_TRUE(display.waitForWindow(QStringLiteral("^new 1 — proj$"))) << shownTitles();

    handOver(QStringLiteral("other/"));
    EXPECT_TRUE(display.waitForWindow(QStringLiteral("^new 1 — other$"))) << shownTitles();
}

} // namespace
