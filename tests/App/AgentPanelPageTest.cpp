// The agent's page in a real window's workspace: a link in a reply opens a file only inside the
// window's folders.

#include "App/AgentPanelPage.h"

#include "Views/Agent/AgentPanelView.h"
#include "Views/Agent/AgentTranscriptView.h"

#include "../Views/ActiveDocumentTest.h"

#include "support/TestFiles.h"

#include <QFile>

namespace AgentPanelPageTests {

class AgentPanelPageTest : public ActiveDocumentTest {};

TEST_F(AgentPanelPageTest, AReplysFileLinkOpensOnlyFilesInsideTheWindowsFolders)
{
    // The file outside.txt sits beside the project folder, so the plain path and the one through
    // `..` name the same file. The symbolic link lies inside by name only, so a check of the path
    // text alone would let it through.
    const QString folder = pathFor(u"project"_qs);
    writeTestFile(folder + u"/inside.txt"_qs, "inside\n");
    writeTestFile(pathFor(u"outside.txt"_qs), "outside\n");
    ASSERT_TRUE(QFile::link(pathFor(u"outside.txt"_qs), folder + u"/link.txt"_qs));
    workspace->folders().applyFolderRoot(QUrl::fromLocalFile(folder), false);

    std::unique_ptr<QWidget> page(AgentPanelPage::make(*workspace));
    auto *panel = qobject_cast<AgentPanelView *>(page.get());
    ASSERT_TRUE(panel);
    const auto opens = [&](const QString &path) {
        // Success is read from the document count right after the signal, so the page has to act
        // on a link before `emit` returns.
        const qsizetype before = workspace->documents().size();
        emit panel->transcript()->fileLinkActivated(QUrl::fromLocalFile(path));
        return workspace->documents().size() > before;
    };
    EXPECT_FALSE(opens(pathFor(u"outside.txt"_qs)));
    EXPECT_FALSE(opens(folder + u"/../outside.txt"_qs));
    EXPECT_FALSE(opens(folder + u"/link.txt"_qs)) << "a link inside that leads outside";
    // Without this case, the refusals above would also pass if links did nothing at all.
    EXPECT_TRUE(opens(folder + u"/inside.txt"_qs));
}

} // namespace AgentPanelPageTests
