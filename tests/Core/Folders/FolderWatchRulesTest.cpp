/*
 * Checks the two rules that turn a raw folder event into what the tree has to refresh. The first
 * finds a path's place below one of the watched roots, and the second uses the event's path and
 * flags to choose between structure, contents, both or nothing. Both are driven by tables, with no
 * files on disk.
 */
#include "Core/Folders/FolderWatchRules.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderWatchRulesTest, MatchesPathsToTheFirstRootHoldingThem)
{
    // A root matches whole components only, so /a/bc/x is not below /a/b. The order of the roots
    // decides, not their length: /a/b/x is b/x when /a comes first and x when /a/b does. The root
    // itself gives an empty string, which differs from no value for a path outside.
    const struct {
        const char *path;
        QStringList roots;
        std::optional<QString> relative;
    } cases[] = {
        {"/a/b", {"/a/b"}, QString()},
        {"/a/b/c/d.txt", {"/a/b"}, QStringLiteral("c/d.txt")},
        {"/a/bc/x", {"/a/b"}, std::nullopt},
        {"/a", {"/a/b"}, std::nullopt},
        {"/a/b/x", {"/a", "/a/b"}, QStringLiteral("b/x")},
        {"/a/b/x", {"/a/b", "/a"}, QStringLiteral("x")},
        {"/z/x", {"/a", "/z"}, QStringLiteral("x")},
        {"/x/y", {"/"}, QStringLiteral("x/y")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FolderWatchRules::relativePath(QString::fromUtf8(testCase.path), testCase.roots), testCase.relative)
            << testCase.path;
}

TEST(FolderWatchRulesTest, ClassifiesEventsByWhatTheTreeShows)
{
    const FolderChange both = FolderChange::structure() | FolderChange::contents();
    const QStringList roots{QStringLiteral("/r"), QStringLiteral("/s")};
    // With the last flag set, both kinds are reported even for a path outside the roots or an
    // empty one. Otherwise an outside path gives nothing, and /rx/a is outside /r. Below .git or
    // .svn, and for .DS_Store, a change to what exists still counts as contents only, since the
    // tree does not show those names. Names that merely resemble them, such as .gitignore and
    // x.git, count in full.
    const struct {
        FolderEvent event;
        FolderChange kinds;
    } cases[] = {
        {{"/elsewhere/x", false, true}, both},
        {{"", false, true}, both},
        {{"/elsewhere/x", true, false}, {}},
        {{"/rx/a", true, false}, {}},
        {{"/r/a.txt", false, false}, FolderChange::contents()},
        {{"/r/a.txt", true, false}, both},
        {{"/s/deep/er/new", true, false}, both},
        {{"/r", true, false}, both},
        {{"/r", false, false}, FolderChange::contents()},
        {{"/r/.git/index", false, false}, FolderChange::contents()},
        {{"/r/.git/refs/heads", true, false}, FolderChange::contents()},
        {{"/r/.git", true, false}, FolderChange::contents()},
        {{"/r/sub/.svn/entries", true, false}, FolderChange::contents()},
        {{"/r/.DS_Store", true, false}, FolderChange::contents()},
        {{"/r/.env", true, false}, both},
        {{"/r/src/.gitignore", true, false}, both},
        {{"/r/x.git/a", true, false}, both},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FolderWatchRules::kinds(testCase.event, roots).rawValue, testCase.kinds.rawValue)
            << testCase.event.path.toStdString() << " " << testCase.event.changesWhatExists;
}

} // namespace
