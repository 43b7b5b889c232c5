// A file large enough to be read on a worker, opened in the real program: its tab shows while
// the text is on the way, keys typed meanwhile go into the text once it is in, and it saves.
// And a long file's end, reached with Ctrl+End, in the colours of a construct opened far above.

#include "EndToEndFixture.h"

#include "Core/Appearance/Theme.h"

namespace {

class LargeFileEndToEndTest : public EndToEndFixture {
protected:
    // The program's windows, the document's window first once it is mapped.
    QStringList windows() const
    {
        return display
            .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                      QStringLiteral("^Halvenor$")})
            .value_or(QString())
            .split(u'\n', Qt::SkipEmptyParts);
    }
};

TEST_F(LargeFileEndToEndTest, ALargeFileShowsWhileItLoadsAndKeysTypedMeanwhileGoIntoItsText)
{
    // Past the size that asks first, so that reading it takes a moment a person would notice.
    QByteArray text;
    for (int line = 0; line < 3'000'000; ++line)
        text += "line " + QByteArray::number(line) + " of a large log\n";
    const QString big = writeFile(QStringLiteral("big.log"), text);
    launch(first, {QStringLiteral("big.log")});

    // "This file is large": the program's second window, answered with its default button.
    ASSERT_TRUE(waitUntil([&] { return windows().size() >= 2; }, 20000)) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows().last()}));
    ASSERT_TRUE(display.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^big\\.log .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    screenshot(QStringLiteral("large-file-loading"));
    typeInto(*window, {QStringLiteral("abc")});

    // The kept keys make the buffer modified once the text is in.
    ASSERT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(QStringLiteral("big.log*")); }, 30000))
        << display.windowName(*window).toStdString();
    screenshot(QStringLiteral("large-file-loaded"));
    typeInto(*window, {QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(big).size() == text.size() + 3; }, 30000));
    EXPECT_TRUE(contents(big) == "abc" + text) << "the typed keys went before the file's first line, nothing else changed";

    typeInto(*window, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

// Whether a pixel of the lower middle of `image`, where the last lines of the text show, is
// near `colour`.
bool lastLinesShow(const QImage &image, const QColor &colour)
{
    constexpr int tolerance = 24;
    for (int y = image.height() / 2; y < image.height() * 17 / 20; ++y)
        for (int x = image.width() * 3 / 10; x < image.width() * 9 / 10; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
                && std::abs(qBlue(pixel) - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

TEST_F(LargeFileEndToEndTest, CtrlEndShowsTheEndInTheColoursOfACommentOpenedFarAbove)
{
    // Far more lines above the end than a pass scans itself: the states come from the worker,
    // and the end is painted again once they do. No comment but the one left open.
    QByteArray text;
    for (int line = 0; line < 60'000; ++line) {
        if (line == 30'000)
            text += "/* left open from here to the end\n";
        text += "#define REG" + QByteArray::number(line) + "_BASE (base + 0x" + QByteArray::number(line, 16) + "u)\n";
    }
    writeFile(QStringLiteral("registers.h"), text);
    launch(first, {QStringLiteral("registers.h")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^registers\\.h .*Halvenor$"));
    ASSERT_TRUE(window) << shownTitles();
    ASSERT_TRUE(waitUntilPainted(*window));
    typeInto(*window, {QStringLiteral("ctrl+End")});

    // Whichever theme the desktop's appearance picked.
    const QColor comments[] = {Theme::defaultLight().color(TokenKind::comment), Theme::defaultDark().color(TokenKind::comment)};
    const bool commented = waitUntil([&] {
        const std::optional<QImage> shown = display.grab(*window);
        return shown && std::ranges::any_of(comments, [&](const QColor &colour) { return lastLinesShow(*shown, colour); });
    });
    screenshot(*window, QStringLiteral("large-file-end-commented"));
    EXPECT_TRUE(commented) << "the last lines are in the comment's colour";

    typeInto(*window, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
}

} // namespace
