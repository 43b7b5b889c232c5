// The title the child sets, as the window shows it: without control characters, cut to a
// length a title bar can take.

#include "Terminal/TerminalTitle.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalTitleTest, ControlCharactersGoAndLongTitlesAreCut)
{
    struct Case {
        QString title;
        QString shown;
    };
    // Exactly the longest title that is shown uncut; one more character would be lost.
    const QString longest(TerminalTitle::maxLength, QLatin1Char('t'));
    const QString face = QStringLiteral("\U0001F600");
    // The length counts UTF-16 units and the face takes two. After maxLength - 1 letters only half
    // of it would fit, so it goes entirely; after maxLength - 2 it just fits. Control characters
    // go before the length is measured, or "tail" behind three million of them would be lost. Of
    // an escape sequence only the ESC byte goes, and "[31m" stays as text.
    const Case cases[] = {
        {QStringLiteral("vim main.cpp"), QStringLiteral("vim main.cpp")},
        {QStringLiteral("a\tb\nc\rd\x1b[31me\x07"), QStringLiteral("abcd[31me")},
        {QStringLiteral("del\x7f and c1\u0085\u009b end"), QStringLiteral("del and c1 end")},
        {QStringLiteral("\u00e9t\u00e9 \u4e2d"), QStringLiteral("\u00e9t\u00e9 \u4e2d")},
        {longest + QStringLiteral("more"), longest},
        {QString(3 * 1024 * 1024, QLatin1Char('\x01')) + QStringLiteral("tail"), QStringLiteral("tail")},
        {QString(TerminalTitle::maxLength - 1, QLatin1Char('t')) + face, QString(TerminalTitle::maxLength - 1, QLatin1Char('t'))},
        {QString(TerminalTitle::maxLength - 2, QLatin1Char('t')) + face, QString(TerminalTitle::maxLength - 2, QLatin1Char('t')) + face},
        {QStringLiteral("lone ") + QChar(0xd800) + QStringLiteral("surrogate"), QStringLiteral("lone surrogate")},
    };
    for (const Case &test : cases) {
        const QString shown = TerminalTitle::shown(test.title);
        // Only the start of the title is printed on failure, as one case is over three million
        // characters long.
        EXPECT_EQ(shown, test.shown) << test.title.left(40).toStdString();
        EXPECT_LE(shown.size(), TerminalTitle::maxLength);
    }
}

TEST(TerminalTitleTest, AMegabyteTitleIsCutToTheLongestShown)
{
    const QString megabyte(1024 * 1024, QLatin1Char('m'));
    EXPECT_EQ(TerminalTitle::shown(megabyte), megabyte.left(TerminalTitle::maxLength));
}

} // namespace
