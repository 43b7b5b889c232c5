// Strings (OSC, DCS) that the child's output cuts at any byte still reach the screen whole:
// libvterm 0.1.4 alone loses the start of such a string.

#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalStringJoiner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Both lists keep the order in which the screen reported, so comparing them whole shows a report
// that is missing, doubled or cut short.
struct JoinedReports {
    std::vector<QString> titles;
    std::vector<QString> directories;
};

// Writes the output to a fresh screen in two pieces, the second starting at byte `cut`; 0 or the
// full size leaves one of them empty. A cut beyond the size would make the second substr throw.
// The callbacks refer to the local lists, which are declared before the screen and so outlive it.
JoinedReports reportsOfSplit(const std::string &output, std::size_t cut)
{
    JoinedReports reports;
    TerminalScreen screen(4, 40, 10);
    TerminalScreen::Events events;
    events.title = [&reports](const QString &title) { reports.titles.push_back(title); };
    events.workingDirectory = [&reports](const QString &directory) { reports.directories.push_back(directory); };
    screen.setEvents(std::move(events));
    screen.write(std::string_view(output).substr(0, cut));
    screen.write(std::string_view(output).substr(cut));
    return reports;
}

TEST(TerminalStringJoinerTest, TitlesAndFoldersSplitAtEveryByteArriveWhole)
{
    struct Case {
        const char *name;
        std::string output;
        std::vector<QString> titles;
        std::vector<QString> directories;
    };
    // Between them the cases end a string with the single byte BEL and with the two bytes of ST
    // (ESC and a backslash), so some cuts fall inside the terminator, and in the second case also
    // inside the two bytes of the é.
    const Case cases[] = {
        {"title ended by BEL", "\x1b]2;title here\x07", {QStringLiteral("title here")}, {}},
        {"title ended by ST", "ab\x1b]0;t\xc3\xa9st\x1b\\cd", {QStringLiteral("t\u00e9st")}, {}},
        {"folder", "\x1b]7;file://host/tmp/a b\x1b\\$ ", {}, {QStringLiteral("file://host/tmp/a b")}},
        {"both", "\x1b]7;file:///x\x07\x1b]2;T\x07", {QStringLiteral("T")}, {QStringLiteral("file:///x")}},
    };
    // The bound includes the size itself: the 15 bytes of the first case give 16 cuts, of which
    // the first and the last deliver the string in one write.
    for (const Case &test : cases)
        for (std::size_t cut = 0; cut <= test.output.size(); ++cut) {
            const JoinedReports reports = reportsOfSplit(test.output, cut);
            EXPECT_EQ(reports.titles, test.titles) << test.name << " cut at " << cut;
            EXPECT_EQ(reports.directories, test.directories) << test.name << " cut at " << cut;
        }
}

TEST(TerminalStringJoinerTest, PassesEverythingElseOnAtOnce)
{
    // One joiner serves all the cases, so anything that one of them left behind would show in the
    // next.
    TerminalStringJoiner joiner;
    std::string passed;
    const auto collect = [&passed](std::string_view bytes) { passed.append(bytes); };
    // A hex escape takes in every hex digit that follows it, so the digits 7 and 8 stand in
    // literals of their own.
    const std::string cases[] = {"plain text", "\x1b[31mred\x1b[0m", "\xe2\x80\x9d quoted \xe2\x80\x9d", "\x1b" "7\x1b" "8", "\x1b]2;done\x07"};
    for (const std::string &output : cases) {
        passed.clear();
        joiner.feed(output, collect);
        EXPECT_EQ(passed, output);
        // Equal output alone would not show bytes that were passed on and also kept for a later
        // feed.
        EXPECT_EQ(joiner.heldBytes(), 0u);
    }
}

TEST(TerminalStringJoinerTest, NumbersInSequencesAreBoundedWhereverTheSequenceLies)
{
    struct Case {
        const char *name;
        std::string sequence;
        std::string passed;
    };
    std::string many = "\x1b[";
    std::string sixteen;
    // Builds parameters 1 to 20 in one sequence. At 16 the text ends in "16;", so the separator is
    // swapped for the final "m", which gives the sequence expected once the last four parameters
    // are dropped.
    for (int parameter = 1; parameter <= 20; ++parameter) {
        many += std::to_string(parameter) + (parameter < 20 ? ";" : "m");
        if (parameter == 16)
            sixteen = many.substr(0, many.size() - 1) + "m";
    }
    // A number keeps its first four digits, so 99999 becomes 9999 and 4294967295 becomes 4294.
    // Leading zeros do not count towards the four: 000012 passes unchanged.
    const Case cases[] = {
        {"colours", "\x1b[38;5;208;48;5;17m", "\x1b[38;5;208;48;5;17m"},
        {"four digits", "\x1b[9999;1H", "\x1b[9999;1H"},
        {"five digits", "\x1b[99999;1H", "\x1b[9999;1H"},
        {"leading zeros", "\x1b[000012m", "\x1b[000012m"},
        {"billions", "\x1b[4294967295@", "\x1b[4294@"},
        {"twenty parameters", many, sixteen},
        {"private mode", "\x1b[?1049h", "\x1b[?1049h"},
        {"longer than a glance", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14m", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14m"},
    };
    // With 0, 5 or 50 bytes before the sequence, and either nothing or these 40 after it, each
    // case is fed in six positions. The result must not depend on where in a piece the sequence
    // lies.
    const std::string after(40, 'z');
    for (const Case &test : cases)
        for (const std::string &before : {std::string(), std::string("text "), std::string(50, 'a')})
            for (const bool followed : {false, true}) {
                TerminalStringJoiner joiner;
                std::string passed;
                joiner.feed(before + test.sequence + (followed ? after : std::string()),
                            [&passed](std::string_view bytes) { passed.append(bytes); });
                EXPECT_EQ(passed, before + test.passed + (followed ? after : std::string()))
                    << test.name << " after " << before.size() << (followed ? " bytes, followed" : " bytes, last");
            }
}

// Long pieces of plain sequences pass on as a whole once their masks show nothing to bound;
// whatever they hold, they must pass as a piece that goes sequence by sequence does (one
// that starts with an escape of another kind).
TEST(TerminalStringJoinerTest, LongPiecesPassAsTheyDoSequenceBySequence)
{
    // The first four tokens are the plain ones, and the choice below relies on that order. Several
    // others are unfinished on purpose, so that neighbours combine: "\x1b[4" followed by "0000b"
    // makes one number out of two tokens.
    static constexpr const char *tokens[] = {"\x1b[38;5;208m", "\x1b[0m", "\x1b[1;31;44m", "x", "text ", "12345", "b", "\xe4\xb8\xad",
                                             "\x1b[99999m", "\x1b[3b", "\x1b[?1049h", "\x1b[1;;2m", "\x1b[3\n8;5;1m", "\x1b[12",
                                             "\x1b[;;;;;;;;;;;;;;;;;;m", "\x1b[0123;0456;0789;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m",
                                             "\x1b[2\x18", "\x1b[1:2:3m", "\r\n", "\x1b[4", "0000b", "\x1b[H"};
    // The seed is fixed and the numbers are used without a library distribution, so each run
    // builds the same rounds and a failing round number can be repeated.
    std::mt19937 random(58'211);
    for (int round = 0; round < 600; ++round) {
        // Plain tokens alone, plain ones with one other among them, or any mixture.
        std::string output;
        const int count = 40 + int(random() % 400);
        const int kind = round % 3;
        const int other = int(random() % std::size_t(count));
        // Kind 0 draws from the first four tokens, kind 2 from the whole table, and kind 1 from
        // the whole table at position `other` alone, where a plain token may still come up.
        for (int token = 0; token < count; ++token)
            output += tokens[random() % (kind == 2 || (kind == 1 && token == other) ? std::size(tokens) : 4)];
        // A complete sequence comes last, so the output does not stop in the middle of one such as
        // "\x1b[12".
        output += "\x1b[m";
        const auto passedBy = [](const std::string &bytes) {
            TerminalStringJoiner joiner;
            std::string passed;
            joiner.feed(bytes, [&passed](std::string_view piece) { passed.append(piece); });
            return passed;
        };
        const std::string slowPrefix = "\x1b(B";
        // The prefix has to come through unchanged itself, so it is added to the left side after
        // the joiner and to the right side before it.
        EXPECT_EQ(slowPrefix + passedBy(output), passedBy(slowPrefix + output)) << round;
    }
}

TEST(TerminalStringJoinerTest, AnAbandonedStringGivesWayToWhatFollows)
{
    // Six bytes reach just past "lo", so the first title is already under way at the cut and the
    // escape that abandons it comes in the second write.
    const JoinedReports reports = reportsOfSplit("\x1b]2;lost\x1b]2;kept\x07", 6);
    EXPECT_EQ(reports.titles, std::vector<QString>{QStringLiteral("kept")});
}

TEST(TerminalStringJoinerTest, AStringThatNeverEndsIsDroppedButNotWhatFollowsItsEnd)
{
    TerminalScreen screen(4, 40, 10);
    std::vector<QString> titles;
    TerminalScreen::Events events;
    events.title = [&titles](const QString &title) { titles.push_back(title); };
    screen.setEvents(std::move(events));
    screen.write("before\x1b]2;");
    // 64 writes of 4096 bytes make a title of 262144 bytes before its end arrives.
    const std::string body(4096, 'x');
    for (int i = 0; i < 64; ++i)
        screen.write(body);
    screen.write("\x07" "after");
    EXPECT_TRUE(titles.empty());
    // The first row shows both halves of the rule: no x of the dropped string was printed, and
    // text resumes directly after the BEL.
    EXPECT_EQ(screen.text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("beforeafter"));
}

TEST(TerminalStringJoinerTest, EightBitControlsStartAndEndStringsOnlyWhenAsked)
{
    // With true, the single byte 0x9d starts a string as ESC ] does, and 0x9c ends it as ST does.
    TerminalStringJoiner joiner(true);
    std::string passed;
    const auto collect = [&passed](std::string_view bytes) { passed.append(bytes); };
    joiner.feed("a\x9d" "2;ti", collect);
    // The string is held from its first byte, so only the text ahead of it has passed so far.
    EXPECT_EQ(passed, "a");
    joiner.feed("tle\x9c" "b", collect);
    EXPECT_EQ(passed, "a\x9d" "2;title\x9c" "b");

    TerminalStringJoiner utf8;
    passed.clear();
    utf8.feed("\xe2\x80\x9d", collect);
    EXPECT_EQ(passed, "\xe2\x80\x9d") << "a closing quote's last byte starts nothing in UTF-8";
}

} // namespace
