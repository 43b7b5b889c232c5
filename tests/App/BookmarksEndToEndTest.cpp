// Bookmarks in the real program: one made from the keyboard shows in the sidebar's panel, is on
// disk when the program quits, and is there again, in the dark appearance, at the next launch.

#include "EndToEndFixture.h"

#include "Core/Bookmarks/BookmarkFile.h"
#include "Platform/UserDefaults.h"
#include "Views/Toolbar/EditorToolbar.h"

#include <QImage>

namespace {

class BookmarksEndToEndTest : public EndToEndFixture {
protected:
    static QString libraryFile()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor/Bookmarks.json");
    }
    // The top level's paths (none for a folder).
    static QStringList bookmarkedPaths()
    {
        const auto read = BookmarkFile::decode(contents(libraryFile()));
        QStringList paths;
        if (read)
            for (const BookmarkItem &item : read->items)
                paths << item.path.value_or(QString());
        return paths;
    }
    void quit(const QString &window)
    {
        typeInto(window, {QStringLiteral("ctrl+q")});
        ASSERT_TRUE(first.waitForFinished(10000));
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    }
};

TEST_F(BookmarksEndToEndTest, ABookmarkMadeByKeyShowsInThePanelAndOutlivesARestart)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "remember me\n");
    launch(first, {QStringLiteral("notes.txt")});
    std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    typeInto(*window, {QStringLiteral("ctrl+shift+d")});
    EXPECT_TRUE(waitUntil([&] { return bookmarkedPaths() == QStringList{notes}; }))
        << contents(libraryFile()).toStdString();
    QThread::msleep(500);

    // A bookmark folder from the panel's button, then the file's row dragged onto it. The
    // panel sits under the sidebar's top, the switcher and its search row: the panel's toolbar,
    // then the rows.
    const int toolbarY = sidebarTop + 99;
    const int firstRowY = sidebarTop + 131;
    const int rowHeight = 22;
    click(*window, 49, toolbarY);
    const std::optional<QString> naming = display.waitForWindow(QStringLiteral("^New Bookmark Folder$"));
    ASSERT_TRUE(naming);
    ASSERT_TRUE(waitForFocus(*naming));
    press({QStringLiteral("W"), QStringLiteral("o"), QStringLiteral("r"), QStringLiteral("k"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return contents(libraryFile()).contains("\"Work\""); }));
    QThread::msleep(300);
    ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("60"),
                                 QString::number(firstRowY), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 6; ++step) {
        QThread::msleep(120);
        display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("62"),
                         QString::number(firstRowY + step * rowHeight / 6)});
    }
    QThread::msleep(300);
    display.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] {
        const auto read = BookmarkFile::decode(contents(libraryFile()));
        return read && read->items.size() == 1 && read->items.first().children.value(0).path == notes;
    })) << contents(libraryFile()).toStdString();
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("600"),
                     QStringLiteral("400")});
    QThread::msleep(500);
    screenshot(*window, QStringLiteral("e2e-bookmarks-panel-light"));
    quit(*window);

    UserDefaults::standard().setString(QStringLiteral("dark"), QStringLiteral("appearance"));
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    launch(first, {});
    window = display.waitForWindow(QStringLiteral("Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    // The panel's segment in the switcher, the third of five.
    click(*window, 129, sidebarTop + 38);
    QThread::msleep(500);
    screenshot(*window, QStringLiteral("e2e-bookmarks-panel-dark"));
    quit(*window);
    const auto kept = BookmarkFile::decode(contents(libraryFile()));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->items.size(), 1);
    EXPECT_EQ(kept->items.first().name, QStringLiteral("Work"));
    EXPECT_EQ(kept->items.first().children.value(0).path, notes) << "a quit with nothing changed keeps the bookmarks";
}

} // namespace
