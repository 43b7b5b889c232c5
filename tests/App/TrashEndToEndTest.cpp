// File ▸ Move to Trash… in the real program, by keyboard alone: the question comes first, and
// the file lands in the desktop's Trash with its record, even where the data folder the Trash
// lives in does not exist yet.

#include "EndToEndFixture.h"

#include <QProcessEnvironment>

namespace {

class TrashEndToEndTest : public EndToEndFixture {
protected:
    // A data folder of its own that nothing has made yet.
    QString dataHome() const { return pathFor(QStringLiteral("fresh/share")); }
};

TEST_F(TrashEndToEndTest, TheFileMenuMovesTheActiveFileToTheTrashAfterAsking)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "throw me away\n");
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(work());
    first.start(QString::fromLocal8Bit(HALVENOR_BINARY), {QStringLiteral("notes.txt")});
    ASSERT_TRUE(first.waitForStarted(10000));
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    const qsizetype windows = visibleWindows().size();
    typeInto(*window, {QStringLiteral("alt+f")});
    ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
    press({QStringLiteral("m")});
    const std::optional<QString> question = display.waitForWindow(QStringLiteral("^Halvenor$"));
    ASSERT_TRUE(question) << shownTitles();
    ASSERT_TRUE(waitForFocus(*question));
    EXPECT_TRUE(QFile::exists(notes)) << "nothing goes before the answer";
    press({QStringLiteral("Return")});

    const QString trashed = dataHome() + QStringLiteral("/Trash/files/notes.txt");
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(trashed); })) << shownTitles();
    EXPECT_FALSE(QFile::exists(notes));
    EXPECT_EQ(contents(trashed), "throw me away\n");
    const QByteArray record = contents(dataHome() + QStringLiteral("/Trash/info/notes.txt.trashinfo"));
    const QByteArray path = "Path=" + QUrl::toPercentEncoding(notes, "/");
    EXPECT_TRUE(record.contains(path)) << record.toStdString();
    EXPECT_EQ(QFileInfo(dataHome() + QStringLiteral("/Trash")).permissions() & QFileDevice::ReadOther, 0);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
}

} // namespace
