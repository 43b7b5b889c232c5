/*
 * Checks when a program counts as running from its build tree, using real folders and a symbolic
 * link below the test's own root, since the answer depends on what exists on disk and not on the
 * spelling of the paths.
 */
#include "Platform/Resources.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class ResourcesTest : public IsolatedTest {};

// The source tree's files are trusted only by a program that runs from its own build tree; an
// installed copy must never read them, since that folder may be another user's.
TEST_F(ResourcesTest, OnlyAProgramInItsBuildTreeRunsFromIt)
{
    // "build-other" begins with the text "build" without being inside it, and "build/../usr/bin"
    // begins inside it but leads out.
    for (const char *folder : {"build/src", "build-other/src", "usr/bin", "build/../usr/bin"})
        ASSERT_TRUE(QDir().mkpath(pathFor(QString::fromUtf8(folder))));
    // A second name for the tree; the rows use it on either side, and both have to match.
    ASSERT_TRUE(QFile::link(pathFor(QStringLiteral("build")), pathFor(QStringLiteral("linked"))));
    const QString tree = pathFor(QStringLiteral("build"));

    const struct {
        const char *programFolder;
        const char *buildTree;
        bool runsFromIt;
    } cases[] = {
        {"build/src", "build", true},
        {"build", "build", true},
        {"build/src", "build/", true},
        {"linked/src", "build", true},
        {"build/src", "linked", true},
        {"usr/bin", "build", false},
        {"build/../usr/bin", "build", false},
        {"build-other/src", "build", false},
        {"build/src", "missing", false},
        {"missing/src", "missing", false},
        {"build/src", "", false},
        {"", "build", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.programFolder) + " in " + row.buildTree);
        // An empty entry is passed on as an empty path and not resolved against the test's root.
        const auto path = [&](const char *relative) {
            return *relative ? pathFor(QString::fromUtf8(relative)) : QString();
        };
        EXPECT_EQ(Resources::runsFromBuildTree(path(row.programFolder), path(row.buildTree)), row.runsFromIt);
    }
    EXPECT_FALSE(Resources::runsFromBuildTree(QStringLiteral("/usr/bin"), tree));
}

} // namespace
