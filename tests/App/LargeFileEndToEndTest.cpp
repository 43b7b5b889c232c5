// A file large enough to be read on a worker, opened in the real program: its tab shows while
// the text is on the way, keys typed meanwhile go into the text once it is in, and it saves.

#include "EndToEndFixture.h"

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

} // namespace
