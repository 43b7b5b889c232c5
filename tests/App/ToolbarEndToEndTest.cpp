// The window's toolbar in the real program, used with the mouse as a person uses it: Find opens
// the find bar, the terminal switch opens a shell, the wrap switch and View ▸ Word Wrap move one
// setting; a release the site offers shows as the labelled Update button at the toolbar's
// leading edge and nowhere in the status bar; and typing in a large file leaves the toolbar be.

#include "ToolbarPicture.h"
#include "UpdateSiteFixture.h"

#include "Views/StatusBar/StatusBarStyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class ToolbarEndToEndTest : public UpdateSiteFixture {
protected:
    // Starts the program on `file`, telling of each rebuild of its toolbar.
    void launchOn(const QString &file)
    {
        QProcessEnvironment environment = display.environment();
        environment.insert(u"QT_LOGGING_RULES"_qs, u"halvenor.toolbar.debug=true"_qs);
        first.setProcessEnvironment(environment);
        first.setWorkingDirectory(work());
        first.start(QString::fromLocal8Bit(HALVENOR_BINARY), {file});
        ASSERT_TRUE(first.waitForStarted(10000));
    }

    QImage picture(const QString &window) const { return display.grab(window).value_or(QImage()); }

    // The dividers, once the toolbar shows them.
    std::optional<ToolbarPicture::Dividers> dividers(const QString &window) const
    {
        std::optional<ToolbarPicture::Dividers> found;
        static_cast<void>(waitUntil([&] { return (found = ToolbarPicture::dividers(picture(window))).has_value(); }));
        return found;
    }

    // Clicks the `index`th control of the group after divider `after`, found afresh: the
    // centre moves as groups gain controls (the plug-ins' preview comes a moment later).
    void clickControl(const QString &window, int after, int index)
    {
        waitUntilStill(window);
        std::optional<ToolbarPicture::Dividers> found = dividers(window);
        ASSERT_TRUE(waitUntil([&] {
            QThread::msleep(500);
            const std::optional<ToolbarPicture::Dividers> again = ToolbarPicture::dividers(picture(window));
            const std::optional<ToolbarPicture::Dividers> before = std::exchange(found, again);
            return before && again && before->xs == again->xs;
        })) << "the toolbar keeps moving";
        const QPoint at = ToolbarPicture::controlAfter(*found, after, index);
        click(window, at.x(), at.y());
    }

    QJsonValue setting(const QString &key) const
    {
        const QByteArray stored =
            contents(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/halvenor/com.halvenor.editor.json"_qs);
        return QJsonDocument::fromJson(stored).object().value(key);
    }

    // How many times the program has told of remaking its toolbar's controls so far.
    int rebuilds()
    {
        // What the program wrote reaches the test as its events are processed.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        log += first.readAllStandardError();
        // A whole rebuild, or some of its controls made again.
        return int(log.count("Rebuilt the toolbar") + log.count("controls of the toolbar"));
    }
};

} // namespace

TEST_F(ToolbarEndToEndTest, FindTheTerminalAndWordWrapAnswerTheirButtons)
{
    const QString notes = writeFile(u"notes.txt"_qs, "hello world\n");
    launchOn(notes);
    const std::optional<QString> window = display.waitForWindow(u"^notes\\.txt .*Halvenor$"_qs);
    ASSERT_TRUE(window) << shownTitles();
    ASSERT_TRUE(waitUntilPainted(*window));
    const std::optional<ToolbarPicture::Dividers> found = dividers(*window);
    ASSERT_TRUE(found) << "five dividers between the centre's groups";
    waitUntilStill(*window);
    screenshot(*window, u"toolbar"_qs);

    // Search is the group after the second divider; Find is its first button.
    clickControl(*window, 1, 0);
    typeInto(*window, {u"world"_qs});
    press({u"Return"_qs, u"Escape"_qs});
    typeInto(*window, {u"X"_qs, u"ctrl+s"_qs});
    ASSERT_TRUE(waitUntil([&] { return contents(notes) == "hello X\n"; })) << contents(notes).toStdString();

    // Show terminal is the second of the panels, after the fourth divider; the shell it opens
    // has the keyboard.
    const QString made = work() + u"/made-in-the-terminal"_qs;
    clickControl(*window, 3, 1);
    ASSERT_TRUE(waitUntil([&] {
        typeInto(*window, {u"touch "_qs + made});
        press({u"Return"_qs});
        return waitUntil([&] { return QFile::exists(made); }, 3000);
    })) << "the terminal took no keys";
    waitUntilStill(*window);
    screenshot(*window, u"toolbar-terminal"_qs);

    // Word wrap is the first of the view group, after the third divider.
    const bool wrapping = setting(u"wordWrap"_qs).toBool();
    clickControl(*window, 2, 0);
    ASSERT_TRUE(waitUntil([&] { return setting(u"wordWrap"_qs).toBool() == !wrapping; }));
    waitUntilStill(*window);
    const QImage switched = picture(*window);
    const QPoint wrap = ToolbarPicture::controlAfter(ToolbarPicture::dividers(switched).value(), 2, 0);
    const QRect wrapButton(wrap - QPoint(ToolbarControls::buttonSize / 2, ToolbarControls::buttonSize / 2),
                           QSize(ToolbarControls::buttonSize, ToolbarControls::buttonSize));
    EXPECT_EQ(ToolbarPicture::accentPixels(switched, wrapButton) > 0, !wrapping) << "drawn in the accent while on";
    // View ▸ Word Wrap is the same switch: it turns it back, and the button follows. The
    // terminal keeps Alt for its shell; the menu is reached from the text.
    click(*window, switched.width() / 2, found->bottom + 80);
    typeInto(*window, {u"alt+v"_qs});
    press({u"w"_qs});
    ASSERT_TRUE(waitUntil([&] { return setting(u"wordWrap"_qs).toBool() == wrapping; }));
    waitUntilStill(*window);
    EXPECT_EQ(ToolbarPicture::accentPixels(picture(*window), wrapButton) > 0, wrapping);
}

TEST_F(ToolbarEndToEndTest, AnOfferedReleaseShowsTheUpdateButtonAtTheLeadingEdgeAndNotInTheStatusBar)
{
    const QByteArray archive = ReleaseSigner::archive(4096);
    publish(archive, archive);
    launchAskingTheSite(true);
    const QString window = painted();
    ASSERT_FALSE(window.isEmpty());
    const std::optional<ToolbarPicture::Dividers> found = dividers(window);
    ASSERT_TRUE(found);
    // Right of Back and Forward, well before the centre's first group.
    const QRect leading(0, found->top - 6, found->xs.first() / 3, found->bottom - found->top + 12);
    ASSERT_TRUE(serveUntil([&] { return ToolbarPicture::accentPixels(picture(window), leading) > 200; }))
        << "no labelled Update button at the leading edge";
    waitUntilStill(window);
    screenshot(window, u"toolbar-update"_qs);
    const QImage shown = picture(window);
    const QRect statusBar(0, shown.height() - StatusBarStyle::height, shown.width(), StatusBarStyle::height);
    // The status bar's badges have small coloured dots; a button would fill far more.
    EXPECT_LT(ToolbarPicture::accentPixels(shown, statusBar), 60) << "an update button in the status bar";
}

TEST_F(ToolbarEndToEndTest, KeysTypedInALargeFileLeaveTheToolbarAsItIs)
{
    // 25 MB, just below the size that asks before opening.
    QByteArray text;
    text.reserve(25'000'000);
    while (text.size() < 25'000'000 - 64)
        text += "a line of a large file, long enough to fill the screen with text\n";
    const QString big = writeFile(u"big.txt"_qs, text);
    launchOn(big);
    const std::optional<QString> window = display.waitForWindow(u"^big\\.txt .*Halvenor$"_qs, 60000);
    ASSERT_TRUE(window) << shownTitles();
    ASSERT_TRUE(waitUntilPainted(*window));
    // The first key gives Undo something to undo and marks the file modified.
    typeInto(*window, {u"x"_qs});
    ASSERT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(u"big.txt*"_qs); }, 60000));
    waitUntilStill(*window);
    const int before = rebuilds();
    ASSERT_GE(before, 1) << log.toStdString() << display.windowName(*window).toStdString();
    typeInto(*window, {u"yz"_qs});
    press({u"BackSpace"_qs});
    typeInto(*window, {u"w"_qs});
    waitUntilStill(*window);
    // The keys are in; the toolbar was not made again for any of them.
    typeInto(*window, {u"ctrl+s"_qs});
    ASSERT_TRUE(waitUntil([&] { return contents(big).startsWith("xyw"); }, 60000));
    EXPECT_EQ(rebuilds(), before) << log.toStdString();
}
