/*
 * Checks that a terminal's binding, to a document or to a folder, is known by its id. One table
 * gives targets and the ids expected for them; each target is turned into a binding, read back,
 * and then compared with the bindings of all the cases.
 */
#include "Core/Terminals/TerminalBinding.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>

#include <variant>

namespace {

class TerminalBindingTest : public IsolatedTest {};

TerminalBinding bindingTo(const std::variant<QUuid, QUrl> &target)
{
    // get_if gives null when the target is a URL, so the get below is reached only with a URL
    // inside.
    if (const QUuid *documentID = std::get_if<QUuid>(&target))
        return TerminalBinding::document(*documentID);
    return TerminalBinding::folder(std::get<QUrl>(target));
}

// Every pair of cases is compared too: two bindings are equal, and hash alike, exactly when
// their ids are, so spellings of one folder are one binding and a document never equals a
// folder.
TEST_F(TerminalBindingTest, IdsAndEquality)
{
    const QString real = pathFor("real");
    const QString link = pathFor("link");
    ASSERT_TRUE(QDir().mkpath(real));
    // The first argument is the existing folder, the second the link that is created.
    ASSERT_TRUE(QFile::link(real, link));

    // Written in lower case with braces, while the expected id has upper case and no braces.
    const QUuid document("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    const struct {
        std::variant<QUuid, QUrl> target;
        QString id;
    } cases[] = {
        {document, "document:0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {QUuid("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"), "document:7C9E6679-7425-40DE-944B-E07FC1F90AE7"},
        {QUrl::fromLocalFile("/a/b/../c"), "folder:/a/c"},
        {QUrl::fromLocalFile("/a/c"), "folder:/a/c"},
        {QUrl::fromLocalFile("/a/./c/"), "folder:/a/c"},
        {QUrl::fromLocalFile("/a//c"), "folder:/a/c"},
        {QUrl("file:///a/my%20folder"), "folder:/a/my folder"},
        {QUrl::fromLocalFile("/"), "folder:/"},
        // A folder reached through a link stays the folder the user named.
        {QUrl::fromLocalFile(link), "folder:" + link},
        {QUrl::fromLocalFile(real), "folder:" + real},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.id.toStdString());
        const TerminalBinding binding = bindingTo(testCase.target);
        EXPECT_EQ(binding.id().toStdString(), testCase.id.toStdString());
        EXPECT_EQ(binding.isFolder(), std::holds_alternative<QUrl>(testCase.target));
        if (const QUuid *documentID = std::get_if<QUuid>(&testCase.target)) {
            EXPECT_EQ(binding.documentID(), *documentID);
            EXPECT_EQ(binding.folderURL(), std::nullopt);
        } else {
            // The URL is expected in the spelling it was given, unlike the id: /a/b/../c comes
            // back as such, though its id says /a/c.
            EXPECT_EQ(binding.folderURL(), std::get<QUrl>(testCase.target));
            EXPECT_EQ(binding.documentID(), std::nullopt);
        }
        // The ten cases make 100 ordered pairs, so equality is tried in both directions and of
        // each case with itself. The four spellings of /a/c account for 16 of the equal pairs.
        for (const auto &other : cases) {
            const TerminalBinding otherBinding = bindingTo(other.target);
            const bool same = testCase.id == other.id;
            EXPECT_EQ(binding == otherBinding, same) << other.id.toStdString();
            if (same) {
                // Only equal bindings have their hashes compared, as unequal ones may collide.
                // Both calls need the same seed.
                EXPECT_EQ(qHash(binding, 7), qHash(otherBinding, 7));
                EXPECT_EQ(std::hash<TerminalBinding>()(binding), std::hash<TerminalBinding>()(otherBinding));
            }
        }
    }
}

} // namespace
