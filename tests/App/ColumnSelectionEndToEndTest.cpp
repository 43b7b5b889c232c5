// Column selection in the real program on a real (virtual) X server: a rectangle dragged with
// Alt held and one grown with Alt+Shift+arrows, typed into, saved and undone, as a person
// does it. Screenshots of each stage go to screenshots/ in the build folder.

#include "VirtualDisplay.h"

#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace {

// Drives one run of the program through `xdotool` and judges it by the file it saves, since the
// test can't look into another process. Screenshots only go along for people to look at.
class ColumnSelectionEndToEndTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as `pathFor` is used below. A skip returns from here at once
        // and the test body doesn't run; `TearDown` then finds no program to end.
        IsolatedTest::SetUp();
        if (display.unavailable())
            GTEST_SKIP() << display.unavailable()->toStdString();
        QDir().mkpath(pathFor(QStringLiteral("work")));
        QDir().mkpath(screenshots());
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test with the program still running, so it is killed before
        // the base class tears down. After a normal quit there is nothing to do.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        IsolatedTest::TearDown();
    }

    static QString screenshots() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"); }
    void shoot(const QString &name)
    {
        // A missing picture is reported but doesn't stop the test.
        const std::optional<QImage> screen = display.screenshot();
        EXPECT_TRUE(screen && screen->save(screenshots() + u'/' + name)) << name.toStdString();
    }

    bool run(const QStringList &arguments)
    {
        // The pause after each call gives the program time to handle one event before the next
        // arrives. False means that `xdotool` gave no result.
        const bool ran = display.xdotool(arguments).has_value();
        QThread::msleep(150);
        return ran;
    }
    // Saves with Ctrl+S and polls the file until it differs from what was last read, for up to 30
    // seconds. Call it only after a change to the text: with nothing new to save it waits the full
    // time and returns the old lines. The newline at the end of the file gives one empty string at
    // the end of the list.
    QStringList savedLines()
    {
        QThread::msleep(300);
        EXPECT_TRUE(run({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QElapsedTimer clock;
        clock.start();
        QByteArray contents;
        while (clock.elapsed() < 30000) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                contents = file.readAll();
            if (contents != lastSaved)
                break;
            QThread::msleep(100);
        }
        lastSaved = contents;
        return QString::fromUtf8(contents).split(u'\n');
    }
    // The lines holding `mark`, which must all hold it at one column.
    static QList<int> linesMarked(const QStringList &lines, QChar mark, qsizetype *column)
    {
        // Holds line indices from 0. Only the first `mark` of a line counts, and `*column` stays
        // -1 when no line has one.
        QList<int> marked;
        *column = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const qsizetype at = lines[i].indexOf(mark);
            if (at < 0)
                continue;
            EXPECT_TRUE(*column < 0 || *column == at) << lines[i].toStdString();
            *column = at;
            marked.append(i);
        }
        return marked;
    }

    VirtualDisplay display;
    QProcess program;
    QString path;
    // What the file held when it was last read or written by the test; `savedLines` waits for
    // something different.
    QByteArray lastSaved;
};

TEST_F(ColumnSelectionEndToEndTest, AColumnDraggedAndOneGrownByKeysTakeTypingInEveryRow)
{
    QStringList original;
    // Each row has 88 characters, 8 of label such as "row 01: " and 80 of letters, so a column in
    // the middle meets text in every row. None holds an X or a Y, so those can only come from
    // typing.
    for (int row = 1; row <= 30; ++row)
        original.append(QStringLiteral("row %1: ").arg(row, 2, 10, QLatin1Char('0')) + QStringLiteral("abcdefghij").repeated(8));
    path = pathFor(QStringLiteral("work/table.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((original.join(u'\n') + u'\n').toUtf8());
    }
    // Set to the starting text, so that the first `savedLines` waits for the program's own save.
    lastSaved = (original.join(u'\n') + u'\n').toUtf8();
    program.setProcessEnvironment(display.environment());
    program.setWorkingDirectory(pathFor(QStringLiteral("work")));
    program.start(QString::fromLocal8Bit(HALVENOR_BINARY), {QStringLiteral("table.txt")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^table\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << program.readAllStandardError().toStdString();
    const QString geometry = display.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), *window}).value_or(QString());
    // If the pattern finds nothing, `toInt()` gives 0, which the check on the width below catches.
    const int width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(geometry).captured(1).toInt();
    const int height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(geometry).captured(1).toInt();
    ASSERT_GT(width, 300) << geometry.toStdString();
    ASSERT_TRUE(run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window}));
    // The program sees the keyboard come before any key or pointer event that follows.
    QElapsedTimer focusing;
    focusing.start();
    while (display.xdotool({QStringLiteral("getwindowfocus")}) != *window && focusing.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_EQ(display.xdotool({QStringLiteral("getwindowfocus")}), *window);

    // Alt+drag straight down over several rows of the middle of the text.
    const int x = width * 2 / 5;
    // A quarter of the way down, but at least 150 pixels: a height of 800 gives 200, a height of
    // 400 gives 150.
    const int top = std::max(150, height / 4);
    const auto moveTo = [&](int y) {
        return run({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QString::number(x), QString::number(y)});
    };
    ASSERT_TRUE(moveTo(top));
    ASSERT_TRUE(run({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(run({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // Five moves of 20 pixels, 100 in all, with the button and Alt still held. `x` doesn't change,
    // so the column is zero characters wide.
    for (int y = top + 20; y <= top + 100; y += 20)
        ASSERT_TRUE(moveTo(y));
    ASSERT_TRUE(run({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(run({QStringLiteral("keyup"), QStringLiteral("alt")}));
    shoot(QStringLiteral("column-dragged.png"));
    ASSERT_TRUE(run({QStringLiteral("type"), QStringLiteral("XX")}));
    shoot(QStringLiteral("column-dragged-typed.png"));
    QStringList afterDrag = savedLines();
    qsizetype column = -1;
    const QList<int> dragged = linesMarked(afterDrag, u'X', &column);
    // How many rows 100 pixels cover depends on the font, so only a minimum is asked for; the rows
    // must also follow one another without a gap.
    EXPECT_GE(dragged.size(), 4) << afterDrag.join(u'\n').toStdString();
    for (int i = 1; i < dragged.size(); ++i)
        EXPECT_EQ(dragged[i], dragged[i - 1] + 1);
    // Taking the XX out must give the original row back: typing into a column without width
    // inserts and replaces nothing.
    for (const int line : dragged)
        EXPECT_EQ(QString(afterDrag[line]).remove(QStringLiteral("XX")), original[line]);

    // A plain click below, then Alt+Shift+arrows: four rows, three characters wide.
    ASSERT_TRUE(moveTo(top + 200));
    // The click lands 100 pixels below the end of the drag, on rows without XX, because the length
    // check below compares with the original rows.
    ASSERT_TRUE(run({QStringLiteral("click"), QStringLiteral("1")}));
    for (const char *key : {"alt+shift+Down", "alt+shift+Down", "alt+shift+Down", "alt+shift+Right", "alt+shift+Right",
                            "alt+shift+Right"})
        ASSERT_TRUE(run({QStringLiteral("key"), QString::fromLatin1(key)}));
    shoot(QStringLiteral("column-by-keys.png"));
    ASSERT_TRUE(run({QStringLiteral("type"), QStringLiteral("Y")}));
    shoot(QStringLiteral("column-by-keys-typed.png"));
    const QStringList afterKeys = savedLines();
    const QList<int> grown = linesMarked(afterKeys, u'Y', &column);
    ASSERT_EQ(grown.size(), 4) << afterKeys.join(u'\n').toStdString();
    // The Y replaces three characters with one, so a row of 88 becomes 86.
    for (const int line : grown)
        EXPECT_EQ(afterKeys[line].size(), original[line].size() - 2) << afterKeys[line].toStdString();

    // One undo takes the whole column typing back.
    ASSERT_TRUE(run({QStringLiteral("key"), QStringLiteral("ctrl+z")}));
    shoot(QStringLiteral("column-undone.png"));
    // The rows typed into by keys are as before, while the XX of the earlier drag is still there.
    EXPECT_EQ(savedLines(), afterDrag);

    ASSERT_TRUE(run({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    // The program has to leave by itself; `TearDown` would otherwise kill it.
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
