// The status bar of the real program: looked at in both appearances, and used with the mouse
// to change how a file's lines end on disk.

#include "EndToEndFixture.h"
#include "StatusBarPicture.h"

#include "Platform/UserDefaults.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

class StatusBarEndToEndTest : public EndToEndFixture {
protected:
    // Opens `name` in the real program and waits for its window and its first picture.
    std::optional<QString> openWindow(const QString &name)
    {
        launch(first, {name});
        std::optional<QString> window = display.waitForWindow(QLatin1Char('^') + QRegularExpression::escape(name)
                                                              + QStringLiteral(" .* Halvenor$"));
        EXPECT_TRUE(window) << first.readAllStandardError().toStdString();
        // The window maps before its first paint is on the screen: until the bar shows its
        // dividers.
        if (window) {
            EXPECT_TRUE(waitUntil([&] {
                const std::optional<QImage> shown = display.grab(*window);
                return shown && !shown->isNull() && StatusBarPicture::lastDocumentDivider(*shown);
            }));
        }
        return window;
    }

    // Keeps `picture` in the build folder's screenshots/ for a person to look at, with the
    // bar's strip beside it twice as large.
    static void keep(const QImage &picture, const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(picture.save(folder + u'/' + name + QStringLiteral(".png")));
        const QImage strip = picture.copy(0, picture.height() - 2 * StatusBarStyle::height, picture.width(),
                                          2 * StatusBarStyle::height);
        EXPECT_TRUE(strip.scaled(strip.size() * 2).save(folder + u'/' + name + QStringLiteral("-strip.png")));
    }
};

TEST_F(StatusBarEndToEndTest, TheLineEndingsChosenInTheBarAreWhatTheSaveWrites)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "a\nb\n");
    const std::optional<QString> window = openWindow(QStringLiteral("notes.txt"));
    ASSERT_TRUE(window);
    const std::optional<QImage> before = display.grab(*window);
    ASSERT_TRUE(before);
    keep(*before, QStringLiteral("status-bar-light"));
    EXPECT_GT(StatusBarPicture::barColour(*before).lightness(), 160);

    // The line-ending menu stands left of the last divider of the row, before the encoding.
    const std::optional<int> divider = StatusBarPicture::lastDocumentDivider(*before);
    ASSERT_TRUE(divider);
    const int x = *divider - StatusBarStyle::spacing - 8;
    const int y = before->height() - StatusBarStyle::height / 2;
    const qsizetype windows = visibleWindows().size();
    ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QString::number(x),
                                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
    // Unix, then Windows.
    ASSERT_TRUE(display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                                 QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == windows; })) << "the menu closes";
    typeInto(*window, {QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "a\r\nb\r\n"; })) << contents(notes).toStdString();

    // Move the pointer off the bar, so that no button is drawn hovered.
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("300"),
                     QStringLiteral("200")});
    QThread::msleep(300);
    if (const std::optional<QImage> after = display.grab(*window))
        keep(*after, QStringLiteral("status-bar-light-crlf"));
}

TEST_F(StatusBarEndToEndTest, TheBarFollowsTheDarkAppearance)
{
    UserDefaults::standard().setString(QStringLiteral("dark"), QStringLiteral("appearance"));
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    writeFile(QStringLiteral("dark.txt"), "one\ntwo\n");
    const std::optional<QString> window = openWindow(QStringLiteral("dark.txt"));
    ASSERT_TRUE(window);
    const std::optional<QImage> picture = display.grab(*window);
    ASSERT_TRUE(picture);
    keep(*picture, QStringLiteral("status-bar-dark"));
    EXPECT_LT(StatusBarPicture::barColour(*picture).lightness(), 100);
    EXPECT_TRUE(StatusBarPicture::lastDocumentDivider(*picture));
}

} // namespace
