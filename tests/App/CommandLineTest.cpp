/*
 * Checks how `CommandLine::parse` reads arguments, with one table of accepted lines and one of
 * refused ones. Each accepted row is compared with a whole `CommandLine`, so a flag set by mistake
 * fails as well as a wrong path. The folder is passed in as text, so the results don't depend on
 * where the tests run.
 */
#include "App/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, PathsBecomeAbsoluteAgainstTheCallersFolderAndOptionsAreFew)
{
    // Relative paths are joined to this folder. Repeated slashes, "." and a trailing slash are
    // dropped, but ".." stays: "link/../b/" ends in "link/../b", because a symbolic link before
    // ".." may lead elsewhere.
    const QString here = QStringLiteral("/home/ann/work");
    const struct {
        QStringList arguments;
        // In order: the flag set by `--version`, the one set by `--help`, the paths, and the one
        // set by `--no-plugins`, which most rows leave out.
        CommandLine line;
    } accepted[] = {
        {{}, {}},
        {{QStringLiteral("a.txt"), QStringLiteral("/etc/hosts"), QStringLiteral("sub/../b"), QStringLiteral("-")},
         {false, false,
          {QStringLiteral("/home/ann/work/a.txt"), QStringLiteral("/etc/hosts"), QStringLiteral("/home/ann/work/sub/../b"),
           QStringLiteral("/home/ann/work/-")}}},
        {{QStringLiteral("--version")}, {true, false, {}}},
        {{QStringLiteral("--help")}, {false, true, {}}},
        {{QStringLiteral("--no-plugins"), QStringLiteral("a.txt")}, {false, false, {QStringLiteral("/home/ann/work/a.txt")}, true}},
        {{QStringLiteral("--"), QStringLiteral("--version"), QStringLiteral("-x")},
         {false, false, {QStringLiteral("/home/ann/work/--version"), QStringLiteral("/home/ann/work/-x")}}},
        {{QStringLiteral("-session"), QStringLiteral("10abc"), QStringLiteral("notes.md")},
         {false, false, {QStringLiteral("/home/ann/work/notes.md")}}},
        // As shell completion types a folder: the window is named after "proj", not after "".
        {{QStringLiteral("proj/"), QStringLiteral("proj//"), QStringLiteral("./proj/"), QStringLiteral("/")},
         {false, false,
          {QStringLiteral("/home/ann/work/proj"), QStringLiteral("/home/ann/work/proj"), QStringLiteral("/home/ann/work/proj"),
           QStringLiteral("/")}}},
        {{QStringLiteral("//etc//./hosts"), QStringLiteral("link/../b/"), QStringLiteral(".")},
         {false, false,
          {QStringLiteral("/etc/hosts"), QStringLiteral("/home/ann/work/link/../b"), QStringLiteral("/home/ann/work")}}},
    };
    for (const auto &row : accepted)
        EXPECT_EQ(CommandLine::parse(row.arguments, here), row.line) << row.arguments.join(u' ').toStdString();

    const struct {
        // One bad argument refuses the whole line, even after a good path, as "a.txt -n" shows.
        QStringList arguments;
        const char *message;
    } refused[] = {
        {{QStringLiteral("--new-window")}, "unknown option “--new-window”. Try “halvenor --help”."},
        {{QStringLiteral("a.txt"), QStringLiteral("-n")}, "unknown option “-n”. Try “halvenor --help”."},
        {{QString()}, "an empty argument names no file."},
    };
    for (const auto &row : refused) {
        const auto line = CommandLine::parse(row.arguments, here);
        // Stops here if the line was accepted, since there would be no error to read below.
        ASSERT_FALSE(line) << row.message;
        EXPECT_EQ(line.error().message, QString::fromUtf8(row.message));
    }
}

} // namespace
