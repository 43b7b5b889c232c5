// Bookmarks in the real program: one made from the keyboard shows in the sidebar's panel, is on
// disk when the program quits, and is there again, in the dark appearance, at the next launch.

#include "EndToEndFixture.h"

#include "Core/Bookmarks/BookmarkFile.h"
#include "Platform/UserDefaults.h"

#include <QImage>

namespace {

class BookmarksEndToEndTest : public EndToEndFixture {
protected:
    static QString libraryFile()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor/Bookmarks.json");
    }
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
    QThread::msleep(700);

    typeInto(*window, {QStringLiteral("ctrl+shift+d")});
    EXPECT_TRUE(waitUntil([&] { return bookmarkedPaths() == QStringList{notes}; }))
        << contents(libraryFile()).toStdString();
    QThread::msleep(500);
    screenshot(*window, QStringLiteral("e2e-bookmarks-panel-light"));
    quit(*window);

    UserDefaults::standard().setString(QStringLiteral("dark"), QStringLiteral("appearance"));
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    launch(first, {});
    window = display.waitForWindow(QStringLiteral("Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    QThread::msleep(1000);
    EXPECT_EQ(bookmarkedPaths(), QStringList{notes});
    screenshot(*window, QStringLiteral("e2e-bookmarks-panel-dark"));
    quit(*window);
    EXPECT_EQ(bookmarkedPaths(), QStringList{notes}) << "a quit with nothing changed keeps the bookmarks";
}

} // namespace
