// The Preferences window of the real program: opened with its key, used with the keyboard,
// followed by the editor at once, and remembered by the next launch.

#include "EndToEndFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

class PreferencesEndToEndTest : public EndToEndFixture {
protected:
    std::optional<QString> openNotes()
    {
        launch(first, {QStringLiteral("notes.txt")});
        std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
        EXPECT_TRUE(window) << shownTitles() << "; " << first.readAllStandardError().toStdString()
                            << (first.state() == QProcess::NotRunning ? " (the program has ended)" : "");
        // The window maps before its first paint is on the screen, and its toolbar's controls
        // come on the turn after that paint.
        if (window) {
            EXPECT_TRUE(waitUntilPainted(*window));
            waitUntilStill(*window);
        }
        return window;
    }
    // Opens Preferences with its key and goes to the Editing tab, the third.
    std::optional<QString> openEditingTab(const QString &window)
    {
        typeInto(window, {QStringLiteral("ctrl+comma")});
        std::optional<QString> preferences = display.waitForWindow(QStringLiteral("^Preferences( .* Halvenor)?$"));
        EXPECT_TRUE(preferences) << first.readAllStandardError().toStdString();
        if (!preferences)
            return std::nullopt;
        EXPECT_TRUE(waitForFocus(*preferences));
        // The keyboard starts on the tab bar.
        typeInto(*preferences, {});
        press({QStringLiteral("Right"), QStringLiteral("Right")});
        QThread::msleep(300);
        return preferences;
    }
    // The tab width kept in the user defaults; 0 before it is written.
    int keptTabWidth() const
    {
        const QByteArray file = contents(home() + QStringLiteral("/.config/halvenor/com.halvenor.editor.json"));
        return QJsonDocument::fromJson(file).object().value(QStringLiteral("tabWidth")).toInt();
    }
    // More than a blinking caret covers, however tall the line.
    static constexpr qint64 caretPixels = 200;
    // How many pixels two pictures of one window differ in.
    static qint64 difference(const QImage &one, const QImage &other)
    {
        if (one.size() != other.size())
            return qint64(one.width()) * one.height();
        qint64 count = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                count += one.pixel(x, y) != other.pixel(x, y);
        return count;
    }
};

TEST_F(PreferencesEndToEndTest, ATabWidthChosenInPreferencesIsFollowedAndKept)
{
    writeFile(QStringLiteral("notes.txt"), "a\tb\n\tindented\n");
    const std::optional<QString> window = openNotes();
    ASSERT_TRUE(window);
    const std::optional<QImage> before = display.grab(*window);
    ASSERT_TRUE(before);

    const std::optional<QString> preferences = openEditingTab(*window);
    ASSERT_TRUE(preferences);
    // From the tab bar: the stepper's down button, then its up button; four presses up.
    press({QStringLiteral("Tab"), QStringLiteral("Tab")});
    for (int press = 0; press < 4; ++press)
        this->press({QStringLiteral("space")});
    EXPECT_TRUE(waitUntil([&] { return keptTabWidth() == 8; })) << keptTabWidth();
    screenshot(*preferences, QStringLiteral("preferences-e2e-tab-width"));

    // Escape closes the window; the editor has followed at once: the text after each tab
    // stands further right.
    press({QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !visibleWindows().contains(*preferences); })) << "Escape closes it";
    // More than the caret's blinking changes: the text after each tab has moved.
    std::optional<QImage> after;
    EXPECT_TRUE(waitUntil([&] {
        after = display.grab(*window);
        return after && difference(*after, *before) > caretPixels;
    }));
    ASSERT_TRUE(after);
    screenshot(*window, QStringLiteral("preferences-e2e-editor-follows"));
    EXPECT_NE(*before, *after);

    typeInto(*window, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();

    // Started again, the editor draws with the kept width, and Preferences shows it.
    const std::optional<QString> again = openNotes();
    ASSERT_TRUE(again);
    const std::optional<QImage> restarted = display.grab(*again);
    ASSERT_TRUE(restarted);
    // Against the caret's blinking: nearer to what the wider tabs drew than to the start.
    EXPECT_LT(difference(*restarted, *after), difference(*restarted, *before));
    const std::optional<QString> reopened = openEditingTab(*again);
    ASSERT_TRUE(reopened);
    screenshot(*reopened, QStringLiteral("preferences-e2e-kept"));
    press({QStringLiteral("Escape")});
    // The item where Linux desktops keep it, with its key.
    const qsizetype windows = visibleWindows().size();
    typeInto(*again, {QStringLiteral("alt+e")});
    EXPECT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
    screenshot(QStringLiteral("preferences-e2e-edit-menu"));
    press({QStringLiteral("Escape")});
    typeInto(*again, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
}

TEST_F(PreferencesEndToEndTest, TheFilesTabOpensTheChooserOfWhatOpensInHalvenor)
{
    // Installed for this user alone, as a package would install it for everyone.
    const QString applications = home() + QStringLiteral("/.local/share/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HALVENOR_SOURCE_DIR "/resources/com.halvenor.editor.desktop"),
                            applications + QStringLiteral("/com.halvenor.editor.desktop")));
    writeFile(QStringLiteral("notes.txt"), "notes\n");
    const std::optional<QString> window = openNotes();
    ASSERT_TRUE(window);
    typeInto(*window, {QStringLiteral("ctrl+comma")});
    const std::optional<QString> preferences = display.waitForWindow(QStringLiteral("^Preferences( .* Halvenor)?$"));
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(waitForFocus(*preferences));
    typeInto(*preferences, {});
    // The fourth tab; then past its six enabled checkboxes to the button, which Space presses.
    press({QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right")});
    for (int step = 0; step < 7; ++step)
        press({QStringLiteral("Tab")});
    press({QStringLiteral("space")});
    const auto shown = [&] {
        const std::optional<QString> found =
            display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             QStringLiteral("^Halvenor$")});
        return found ? found->split(u'\n', Qt::SkipEmptyParts) : QStringList();
    };
    // The editor window, Preferences, and the sheet over it.
    ASSERT_TRUE(waitUntil([&] { return shown().size() >= 3; })) << shown().join(u' ').toStdString();
    QStringList sheet = shown();
    sheet.removeAll(*window);
    sheet.removeAll(*preferences);
    ASSERT_EQ(sheet.size(), 1);
    QThread::msleep(3000);
    screenshot(sheet.first(), QStringLiteral("preferences-e2e-default-editor-sheet"));
    press({QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return shown().size() == 2; }, 30000)) << shown().join(u' ').toStdString();
}

} // namespace
