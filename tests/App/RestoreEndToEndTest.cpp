// The real program brought back after it ended with unsaved text, killed or quit, on a real
// (virtual) X server: each pane shows its document again and the keyboard types into it at
// once, with the welcome preference as a new user has it (on).

#include "EndToEndFixture.h"

#include "Core/Session/SessionManifest.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Platform/UserDefaults.h"

#include <csignal>

namespace {

class RestoreEndToEndTest : public EndToEndFixture {
protected:
    // The unsaved text of each tab of the session stored now, pane by pane: what a start
    // after a kill at this moment would bring back.
    static QList<QStringList> storedUnsavedTexts()
    {
        const UserDefaults stored;
        const auto data = stored.dataForKey(QStringLiteral("sessionManifest"));
        if (!data)
            return {};
        const auto manifest = SessionManifest::fromData(*data);
        if (!manifest)
            return {};
        const SessionSnapshotStore store(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor/UnsavedBuffers"));
        QList<QStringList> panes;
        for (const QList<QUuid> &pane : manifest->panes) {
            QStringList texts;
            for (const QUuid &id : pane) {
                const std::optional<BufferSnapshot> buffer = manifest->buffer(id);
                texts << (buffer && buffer->hasUnsavedText ? store.text(id).value_or(QString()) : QString());
            }
            panes << texts;
        }
        return panes;
    }

    // Whether the file holds `text` with `typed` (one character) put in somewhere: wherever
    // the caret came back to.
    static bool holdsWithTyped(const QString &path, const QByteArray &text, char typed)
    {
        QByteArray held = contents(path);
        const qsizetype at = held.indexOf(typed);
        return held.size() == text.size() + 1 && at >= 0 && held.remove(at, 1) == text;
    }

    // Whether the window shows ink (the text, its line numbers) just under the tab strip of
    // the pane whose left edge is at `left`: the empty-pane stand-in draws nothing there.
    bool showsTextAt(const QString &window, int left)
    {
        const std::optional<QImage> shown = display.grab(window);
        if (!shown)
            return false;
        int ink = 0;
        for (int y = 55; y < 120 && y < shown->height(); ++y)
            for (int x = left + 4; x < left + 300 && x < shown->width(); ++x)
                ink += qGray(shown->pixel(x, y)) < 120;
        return ink > 20;
    }

    void startAgain()
    {
        launch(second, {});
    }
};

// Two panes, each with a file holding unsaved text, then a kill: the start after it shows both
// texts in their panes, and what is typed lands in them.
TEST_F(RestoreEndToEndTest, AfterAKillEachPaneShowsItsUnsavedTextAndTakesTypingAtOnce)
{
    const QString alpha = writeFile(QStringLiteral("alpha.txt"), "alpha\n");
    const QString beta = writeFile(QStringLiteral("beta.txt"), "beta\n");
    launch(first, {QStringLiteral("alpha.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^alpha\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    typeInto(*window, {QStringLiteral("AAA")});
    // The file handed over opens as a tab of the one pane, and then moves to a pane of its own.
    launch(second, {QStringLiteral("beta.txt")});
    ASSERT_TRUE(second.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(QStringLiteral("beta.txt")); }));
    typeInto(*window, {QStringLiteral("BBB"), QStringLiteral("ctrl+alt+shift+Right")});
    const QList<QStringList> typed{{QStringLiteral("AAAalpha\n")}, {QStringLiteral("BBBbeta\n")}};
    ASSERT_TRUE(waitUntil([&] { return storedUnsavedTexts() == typed; })) << "the backups did not reach the disk";
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));

    startAgain();
    // The second pane was the active one, and its document names the window.
    const std::optional<QString> back = display.waitForWindow(QStringLiteral("^beta\\.txt"));
    ASSERT_TRUE(back) << shownTitles();
    ASSERT_TRUE(waitUntilPainted(*back));
    screenshot(*back, QStringLiteral("restore-after-kill"));
    const int width = display.grab(*back).value_or(QImage()).width();
    EXPECT_TRUE(showsTextAt(*back, 0)) << "the first pane shows its text";
    EXPECT_TRUE(showsTextAt(*back, width / 2)) << "the second pane shows its text";

    typeInto(*back, {QStringLiteral("Q"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return holdsWithTyped(beta, "BBBbeta\n", 'Q'); })) << contents(beta).toStdString();
    typeInto(*back, {QStringLiteral("ctrl+alt+Left"), QStringLiteral("Z"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return holdsWithTyped(alpha, "AAAalpha\n", 'Z'); })) << contents(alpha).toStdString();
}

// Quit keeps unsaved text for the next start without asking; that start shows it and types
// into it at once.
TEST_F(RestoreEndToEndTest, AfterQuitTheUnsavedTextShowsAndTakesTypingAtOnce)
{
    const QString alpha = writeFile(QStringLiteral("alpha.txt"), "alpha\n");
    launch(first, {QStringLiteral("alpha.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^alpha\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    typeInto(*window, {QStringLiteral("AAA"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(contents(alpha), "alpha\n") << "quitting saves nothing";

    startAgain();
    const std::optional<QString> back = display.waitForWindow(QStringLiteral("^alpha\\.txt"));
    ASSERT_TRUE(back) << shownTitles();
    typeInto(*back, {QStringLiteral("Q"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return holdsWithTyped(alpha, "AAAalpha\n", 'Q'); })) << contents(alpha).toStdString();
    ASSERT_TRUE(waitUntilPainted(*back));
    screenshot(*back, QStringLiteral("restore-after-quit"));
    EXPECT_TRUE(showsTextAt(*back, 0));
}

} // namespace
