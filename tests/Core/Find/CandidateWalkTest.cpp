/*
 * Checks which files a folder search would read, from the single rules up to the walk over a real
 * folder tree. Exclusion globs become anchored expressions matched against paths relative to a
 * root, and a file filter judges a bare name. The walk combines these with built-in skipped names,
 * a size limit and a refusal to follow links, and hands paths on in a fixed order. The fixture
 * builds its tree under a test folder and compares paths relative to it.
 */
#include "Core/Find/CandidateWalk.h"
#include "Core/Find/ExclusionGlobs.h"
#include "Core/Find/FileFilter.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class CandidateWalkTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        QDir().mkpath(pathFor(QStringLiteral("tree")));
        // The folder must exist first, as the canonical path of a missing one is empty. The walk
        // resolves its root, so a tree path with links in it would have a different length from
        // the prefix of the paths that walked() cuts.
        tree = QFileInfo(pathFor(QStringLiteral("tree"))).canonicalFilePath();
    }

    // Creates the parent folders as needed. The file is closed when the helper returns, so its
    // full size is on disk before a walk begins.
    void write(const QString &relative, const QByteArray &bytes = "text\n")
    {
        const QString path = tree + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The candidates' paths below the tree, in walk order.
    QStringList walked(const QString &filter = {}, const QStringList &exclusions = {},
                       const std::optional<QString> &root = std::nullopt,
                       const std::optional<QString> &exclusionRoot = std::nullopt) const
    {
        QStringList relative;
        const CandidateWalk walk(root.value_or(tree), filter, exclusions, exclusionRoot);
        // Drops the tree and the slash after it. Paths stay relative to the tree even when the
        // walk starts lower down, as in "web/c.log".
        for (const QString &path : walk.candidateFiles())
            relative.append(path.mid(tree.size() + 1));
        return relative;
    }

    // Canonical path of the folder that the test files are written to, without a slash at its end.
    QString tree;
};

TEST(ExclusionGlobs, TurnsGlobsIntoAnchoredExpressions)
{
    const std::pair<const char *, const char *> cases[] = {
        {"**/*.log", R"(^(?:.*/)?[^/]*\.log$)"},
        {"./build/", "^build/$"},
        {"*.log", R"(^[^/]*\.log$)"},
        {R"(a\b)", "^a/b$"},
        {"src/**", "^src/.*$"},
        {"a?c", "^a[^/]c$"},
        {"{a,b}[x]", R"(^\{a,b\}\[x\]$)"},
        {"", "^$"},
    };
    for (const auto &[glob, expression] : cases)
        EXPECT_EQ(ExclusionGlobs::globRegex(QString::fromUtf8(glob)), QString::fromUtf8(expression)) << glob;
}

TEST(ExclusionGlobs, MatchesFoldersWithAndWithoutTheirSlash)
{
    const ExclusionGlobs globs({QStringLiteral("dist/"), QStringLiteral("**/gen"), QStringLiteral("*.log")});
    EXPECT_TRUE(globs.excludes(u"dist", true));
    EXPECT_FALSE(globs.excludes(u"dist", false)) << "a file named dist is no folder";
    EXPECT_FALSE(globs.excludes(u"web/dist", true)) << "dist/ names the top folder only";
    EXPECT_TRUE(globs.excludes(u"a/b/gen", true));
    EXPECT_TRUE(globs.excludes(u"gen", false));
    EXPECT_TRUE(globs.excludes(u"x.log", false));
    EXPECT_FALSE(globs.excludes(u"sub/x.log", false)) << "a single star stays within one name";
    // In such expressions a plain "$" also matches ahead of a final line break, so the matching
    // has to be stricter than the expression text suggests.
    EXPECT_FALSE(globs.excludes(u"x.log\n", false)) << "a name ending in a line break is not x.log";
    EXPECT_TRUE(ExclusionGlobs().isEmpty());
}

TEST(FileFilter, SelectsByExtensionOrWholeName)
{
    struct Case {
        const char *filter;
        const char *name;
        bool passes;
    };
    // Entries are split at ";" and "," but not at a tab, and letter case is ignored. A bare word
    // serves as an extension or as a whole name: "txt" takes "notes.TXT" and "makefile" takes
    // "Makefile". The extension is what follows the last dot, so "*.tar.gz" does not take
    // "a.tar.gz", and ".txt" as a file name has none. A lone "*" is an ordinary name, not a
    // wildcard for everything; the empty filter is what lets all names pass.
    const Case cases[] = {
        {"", "anything.bin", true},
        {"*.TXT; *.h,*.m", "a.txt", true},
        {"*.TXT; *.h,*.m", "B.H", true},
        {"*.TXT; *.h,*.m", "c.m", true},
        {"*.TXT; *.h,*.m", "c.mm", false},
        {"txt", "notes.TXT", true},
        {".txt", "a.txt", false},
        {".txt", ".txt", true},
        {"*.tar.gz", "a.tar.gz", false},
        {"*", "a.txt", false},
        {"*", "*", true},
        {"makefile", "Makefile", true},
        {"*.txt\t*.md", "a.md", false},
        {"*.txt", ".txt", false},
    };
    for (const Case &each : cases)
        EXPECT_EQ(FileFilter(QString::fromUtf8(each.filter)).passes(QString::fromUtf8(each.name)), each.passes)
            << each.filter << " / " << each.name;
}

TEST_F(CandidateWalkTest, PassesTheFourGatesInOrder)
{
    write(QStringLiteral("a.txt"));
    // A plain file with a skipped folder's name is left out as well, whereas "Build" differs in
    // case and is kept.
    write(QStringLiteral("build"));
    write(QStringLiteral("sub/build/inside.txt"));
    write(QStringLiteral("Build/kept.txt"));
    write(QStringLiteral(".github/kept.yml"));
    write(QStringLiteral(".git/config"));
    write(QStringLiteral("node_modules/x.js"));
    write(QStringLiteral(".DS_Store"));
    // The limit itself is still allowed; one byte more is too much.
    write(QStringLiteral("exact.bin"), QByteArray(CandidateWalk::sizeLimit, 'x'));
    write(QStringLiteral("over.bin"), QByteArray(CandidateWalk::sizeLimit + 1, 'x'));
    // Capitals sort ahead of small letters, which puts "Build" before "a.txt". ".github" shows
    // that a leading dot is no reason to skip a folder.
    EXPECT_EQ(walked(), (QStringList{u".github/kept.yml"_qs, u"Build/kept.txt"_qs, u"a.txt"_qs, u"exact.bin"_qs}));
    EXPECT_EQ(walked(u"*.txt"_qs), (QStringList{u"Build/kept.txt"_qs, u"a.txt"_qs}));
}

TEST_F(CandidateWalkTest, ExcludesRelativeToTheExclusionRoot)
{
    write(QStringLiteral("dist/a.js"));
    write(QStringLiteral("web/dist/b.js"));
    write(QStringLiteral("web/c.log"));
    write(QStringLiteral("d.log"));
    // Both globs are anchored at the top, so they remove "dist/a.js" and "d.log" but leave the
    // same names below "web".
    EXPECT_EQ(walked({}, {u"dist/"_qs, u"*.log"_qs}), (QStringList{u"web/c.log"_qs, u"web/dist/b.js"_qs}));
    EXPECT_EQ(walked({}, {u"**/dist"_qs}), (QStringList{u"d.log"_qs, u"web/c.log"_qs}));
    // Walking only "web" with the tree as the exclusion root: "web/dist/" is seen as such.
    EXPECT_EQ(walked({}, {u"web/dist/"_qs}, tree + u"/web"_qs, tree), QStringList{u"web/c.log"_qs});
    // With no exclusion root given, globs are read from the walked folder. There the folder is
    // "dist/", which "web/dist/" does not match, so both files stay.
    EXPECT_EQ(walked({}, {u"web/dist/"_qs}, tree + u"/web"_qs), (QStringList{u"web/c.log"_qs, u"web/dist/b.js"_qs}));
}

TEST_F(CandidateWalkTest, NeverFollowsSymbolicLinks)
{
    write(QStringLiteral("real/a.txt"));
    // Lies beside the tree, so the link to it is the one way a walk could reach the file inside.
    const QString outside = pathFor(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile(outside + u"/secret.txt"_qs).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + u"/linked"_qs).constData()), 0);
    // A relative target is resolved from the link's own folder, so this names a file inside the
    // tree. It still must not be listed a second time.
    ASSERT_EQ(::symlink("real/a.txt", QFile::encodeName(tree + u"/alias.txt"_qs).constData()), 0);
    EXPECT_EQ(walked(), QStringList{u"real/a.txt"_qs});
}

TEST_F(CandidateWalkTest, ResolvesTheRootAndStopsWhenTheVisitorSaysSo)
{
    write(QStringLiteral("a.txt"));
    write(QStringLiteral("b.txt"));
    const QString link = pathFor(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(tree).constData(), QFile::encodeName(link).constData()), 0);
    const CandidateWalk walk(link, {}, {});
    // The starting folder is the exception to the rule on links: a root that is itself a link is
    // resolved to its target.
    EXPECT_EQ(walk.root(), QFileInfo(tree).canonicalFilePath());
    int calls = 0;
    walk.visit([&calls](const QString &path) {
        ++calls;
        EXPECT_TRUE(path.endsWith(u"/a.txt"_qs));
        // Returning false ends the whole walk. As "a.txt" comes first, "b.txt" is never offered
        // and one call is counted.
        return false;
    });
    EXPECT_EQ(calls, 1);
}

} // namespace
