/*
 * Checks that PathKey::canonicalPath brings different spellings of a path to one form. The fixture
 * builds a small tree of real folders and symbolic links, and expectCanonical sends each spelling
 * through both the string and the URL overload. The cases run from paths that exist, through paths
 * whose end is missing, to paths with nothing on disk, where only the text can be tidied.
 */
#include "Core/Find/PathKey.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct PathCase {
    QString given;
    QString expected;
};

// Each case both as a path and as a file URL: the two spellings must agree.
void expectCanonical(std::initializer_list<PathCase> cases)
{
    for (const PathCase &testCase : cases) {
        // Names the spelling under test in a failure, since both checks below are shared by the
        // whole table.
        SCOPED_TRACE(testCase.given.toStdString());
        EXPECT_EQ(PathKey::canonicalPath(testCase.given), testCase.expected);
        EXPECT_EQ(PathKey::canonicalPath(QUrl::fromLocalFile(testCase.given)), testCase.expected);
    }
}

// A small tree with links, below the test's own folder:
//   deep/real/sub/file.txt
//   link          -> deep/real
//   chain         -> link
//   fileLink      -> deep/real/sub/file.txt
//   dangling      -> nowhere
class PathKeyTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The test folder may itself lie below a link. Resolving it first keeps such a link from
        // making the expected paths differ from the results.
        m_base = QFileInfo(root()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(base(u"deep/real/sub")));
        QFile file(base(u"deep/real/sub/file.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // A relative target is stored as given and counts from the folder holding the link, here
        // the base folder.
        ASSERT_TRUE(QFile::link(QStringLiteral("deep/real"), base(u"link")));
        ASSERT_TRUE(QFile::link(QStringLiteral("link"), base(u"chain")));
        ASSERT_TRUE(QFile::link(base(u"deep/real/sub/file.txt"), base(u"fileLink")));
        // Nothing named "nowhere" is created, so the link exists but leads to nothing.
        ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), base(u"dangling")));
    }

    QString base(QStringView relative = {}) const
    {
        // Without an argument the result is the base folder itself, with no trailing slash.
        return relative.isEmpty() ? m_base : m_base + QLatin1Char('/') + relative;
    }

private:
    QString m_base;
};

TEST_F(PathKeyTest, ResolvesLinksAndDotsInPathsThatExist)
{
    // In the last case link leads to deep/real, so ".." gives deep and the result is deep/other.
    // Removing "link/.." as text first would give other directly below the base folder, which is a
    // different place.
    expectCanonical({
        {base(u"link/sub/file.txt"), base(u"deep/real/sub/file.txt")},
        {base(u"chain/sub/file.txt"), base(u"deep/real/sub/file.txt")},
        {base(u"fileLink"), base(u"deep/real/sub/file.txt")},
        {base(u"link/sub/../sub/./file.txt"), base(u"deep/real/sub/file.txt")},
        {base(u"deep//real///sub"), base(u"deep/real/sub")},
        {base(u"link/sub/"), base(u"deep/real/sub")},
        {base(u"link/sub/file.txt/.."), base(u"deep/real/sub")},
        // ".." after a link leads where it leads on disk: to the parent of the link's target.
        {base(u"link/../other"), base(u"deep/other")},
    });
}

TEST_F(PathKeyTest, ResolvesTheExistingPartOfAPathWhoseEndIsMissing)
{
    // The longest part that exists is resolved and the rest is appended. For
    // chain/missing/deeper/new.txt, chain becomes deep/real and the remaining three names follow
    // unchanged. A ".." after a missing name just cancels that name. A dangling link cannot be
    // resolved, so it keeps its own name instead of turning into its target.
    expectCanonical({
        {base(u"link/new.txt"), base(u"deep/real/new.txt")},
        {base(u"chain/missing/deeper/new.txt"), base(u"deep/real/missing/deeper/new.txt")},
        {base(u"link/missing/../new.txt"), base(u"deep/real/new.txt")},
        {base(u"link/missing/./more/"), base(u"deep/real/missing/more")},
        {base(u"link/sub/file.txt/beyond"), base(u"deep/real/sub/file.txt/beyond")},
        {base(u"dangling/x"), base(u"dangling/x")},
    });
}

TEST_F(PathKeyTest, StandardizesPathsThatDoNotExist)
{
    // Going above the root stays at the root: in the fourth case the extra ".." steps are
    // absorbed, then x and the final ".." cancel out, leaving "/".
    expectCanonical({
        {QStringLiteral("/halvenor-nowhere/a/./b/../c"), QStringLiteral("/halvenor-nowhere/a/c")},
        {QStringLiteral("/halvenor-nowhere/a/"), QStringLiteral("/halvenor-nowhere/a")},
        {QStringLiteral("/../halvenor-nowhere/a"), QStringLiteral("/halvenor-nowhere/a")},
        {QStringLiteral("/halvenor-nowhere/../../../x/.."), QStringLiteral("/")},
        {QStringLiteral("/"), QStringLiteral("/")},
    });
}

TEST_F(PathKeyTest, DropsPrivateBeforeTheWholeComponentsVarTmpAndEtc)
{
    // The table expects plain text handling of /private. Where that folder exists, real links
    // below it could change the results.
    if (QFileInfo::exists(QStringLiteral("/private")))
        GTEST_SKIP() << "this system has a /private folder";
    // The prefix goes only when a whole component follows it, so /private/var/x is shortened but
    // /private/variable is not. Dots are worked out first: /private/./var/../tmp/q becomes
    // /private/tmp/q and then /tmp/q.
    expectCanonical({
        {QStringLiteral("/private/var/x"), QStringLiteral("/var/x")},
        {QStringLiteral("/private/var"), QStringLiteral("/var")},
        {QStringLiteral("/private/tmp/y/"), QStringLiteral("/tmp/y")},
        {QStringLiteral("/private/etc/hosts"), QStringLiteral("/etc/hosts")},
        {QStringLiteral("/private/variable"), QStringLiteral("/private/variable")},
        {QStringLiteral("/private/etcetera/z"), QStringLiteral("/private/etcetera/z")},
        {QStringLiteral("/private/tmp2"), QStringLiteral("/private/tmp2")},
        {QStringLiteral("/private/Users/me"), QStringLiteral("/private/Users/me")},
        {QStringLiteral("/private"), QStringLiteral("/private")},
        {QStringLiteral("/private/./var/../tmp/q"), QStringLiteral("/tmp/q")},
        {QStringLiteral("/privatevar/x"), QStringLiteral("/privatevar/x")},
    });
}

TEST_F(PathKeyTest, ReadsTheUrlsDecodedPath)
{
    ASSERT_TRUE(QDir().mkpath(base(u"deep/real/with space")));
    // Put together as text so that %20 is in the URL as an escape. The result must hold a real
    // space, and the trailing slash must go.
    const QUrl url(QStringLiteral("file://") + base(u"link/with%20space/"));

    EXPECT_EQ(PathKey::canonicalPath(url), base(u"deep/real/with space"));
}

TEST_F(PathKeyTest, RelativePathsCountFromTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is remembered here and put back
    // before the result is checked.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base()));

    const QString resolved = PathKey::canonicalPath(QStringLiteral("link/sub/../new.txt"));

    QDir::setCurrent(previous);
    EXPECT_EQ(resolved, base(u"deep/real/new.txt"));
}

TEST_F(PathKeyTest, EmptyStaysEmpty)
{
    // An empty path is not treated as a relative one, which would turn it into the current folder.
    EXPECT_EQ(PathKey::canonicalPath(QString()), QString());
    EXPECT_EQ(PathKey::canonicalPath(QUrl()), QString());
}

} // namespace
