// A shell in the real program's terminal panel prints a line longer than the panel is wide, and
// the window (and with it the panel) narrows and widens again: the line wraps anew each time,
// as the cursor waiting at its end shows. The shell asks the terminal where its cursor is after
// each change of size, as a program redrawing its line would.

#include "TerminalEndToEndFixture.h"

#include <QRegularExpression>

namespace {

class TerminalRewrapEndToEndTest : public TerminalEndToEndFixture {
protected:
    // What the script wrote after each change of size: the columns the shell was told of and
    // the column its cursor is in (1 at the left), as "columns column".
    QStringList reports() const
    {
        return QString::fromUtf8(contents(work() + QStringLiteral("/reports.txt"))).split(u'\n', Qt::SkipEmptyParts);
    }
    // Until a report for `columns` columns comes; its cursor column, or none.
    std::optional<int> cursorColumnAt(int columns) const
    {
        std::optional<int> column;
        static_cast<void>(waitUntil([&] {
            for (const QString &report : reports()) {
                const QStringList parts = report.split(u' ');
                if (parts.size() == 2 && parts.at(0).toInt() == columns)
                    column = parts.at(1).toInt();
            }
            return column.has_value();
        }));
        return column;
    }
    bool resizeWindow(const QString &window, int width, int height)
    {
        return display.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(width), QString::number(height)})
            .has_value();
    }
    // Columns the shell is told of now, once a report with another count than `before` came.
    std::optional<int> columnsAfterResize(int before) const
    {
        std::optional<int> columns;
        static_cast<void>(waitUntil([&] {
            const QStringList all = reports();
            if (!all.isEmpty() && all.last().split(u' ').value(0).toInt() != before)
                columns = all.last().split(u' ').value(0).toInt();
            return columns.has_value();
        }));
        return columns;
    }
};

// Where the cursor is once `length` cells have been written from the left edge at `columns`
// columns: past the last one, or waiting at the edge when the line fills its last row.
int expectedColumn(int length, int columns)
{
    return length % columns == 0 ? columns : length % columns + 1;
}

TEST_F(TerminalRewrapEndToEndTest, ALongLineWrapsAgainWhenThePanelNarrowsAndWidens)
{
    const QString file = writeFile(QStringLiteral("notes.txt"), "notes\n");
    // Prints the line, then reports the size and the cursor's column after every SIGWINCH.
    writeFile(QStringLiteral("wrap.sh"), R"sh(stty -echo -icanon
printf 'x%.0s' $(seq "$1")
trap 'printf "\033[6n"; IFS= read -rsd R answer; printf "%s %s\n" "$(stty size | cut -d" " -f2)" "${answer##*;}" >> reports.txt' WINCH
stty size | cut -d" " -f2 > started.txt
while :; do sleep 0.1; done
)sh");
    launchWithShell({file});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    typeInto(*window, {QStringLiteral("super+shift+n")});
    ASSERT_TRUE(waitUntil([&] { return loginShell().has_value(); })) << first.readAllStandardError().toStdString();

    // A line a row and a half long, whatever the font makes of the panel's width.
    typeInto(*window, {QStringLiteral("clear; stty size | cut -d' ' -f2 > columns.txt")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !contents(work() + QStringLiteral("/columns.txt")).trimmed().isEmpty(); }));
    const int wide = contents(work() + QStringLiteral("/columns.txt")).trimmed().toInt();
    ASSERT_GE(wide, 40);
    const int length = wide + wide / 2 + 7;
    typeInto(*window, {QStringLiteral("clear; bash wrap.sh %1").arg(length)});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !contents(work() + QStringLiteral("/started.txt")).isEmpty(); }));
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("terminal-rewrap-wide"));

    const std::optional<QString> geometry = display.xdotool({QStringLiteral("getwindowgeometry"), *window});
    ASSERT_TRUE(geometry);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(*geometry);
    ASSERT_TRUE(size.hasMatch()) << geometry->toStdString();
    const int width = size.captured(1).toInt();
    const int height = size.captured(2).toInt();

    ASSERT_TRUE(resizeWindow(*window, width * 3 / 4, height));
    const std::optional<int> narrow = columnsAfterResize(wide);
    ASSERT_TRUE(narrow) << reports().join(u'|').toStdString();
    ASSERT_LT(*narrow, wide);
    EXPECT_EQ(cursorColumnAt(*narrow), expectedColumn(length, *narrow)) << reports().join(u'|').toStdString();
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("terminal-rewrap-narrow"));

    ASSERT_TRUE(resizeWindow(*window, width, height));
    const std::optional<int> back = columnsAfterResize(*narrow);
    ASSERT_TRUE(back) << reports().join(u'|').toStdString();
    EXPECT_EQ(*back, wide);
    EXPECT_EQ(cursorColumnAt(wide), expectedColumn(length, wide)) << reports().join(u'|').toStdString();
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("terminal-rewrap-wide-again"));
}

} // namespace
