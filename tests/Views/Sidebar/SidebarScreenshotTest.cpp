// The window's content with the sidebar, two editor panes and the right dock, in the light and
// the dark theme, saved in the build folder's screenshots/ for a person to look at.

#include "Core/Appearance/AppearanceMode.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Editor/EditorSession.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Platform/UserDefaults.h"
#include "Views/ContentView.h"
#include "Views/Sidebar/SidebarView.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// Written to src/Kettle.h and opened in an editor, not compiled. Its preprocessor lines, comment
// and keywords give the highlighter something to colour.
const char *const kettleHeader = R"(#pragma once

#include <chrono>

// How long a kettle takes to boil a given amount of water.
class Kettle {
public:
    explicit Kettle(double watts) : m_watts(watts) {}

    std::chrono::seconds boil(double litres) const;

private:
    double m_watts;
};
)";

// The text of src/Kettle.cpp, both on disk and in the editor. The test later adds a newline to the
// editor's copy alone.
const char *const kettleSource = R"(#include "Kettle.h"

#include <cmath>

// Water from 15 to 100 degrees takes 4.19 kJ per litre and degree; a tenth is lost to the air.
std::chrono::seconds Kettle::boil(double litres) const
{
    const double joules = litres * 4190.0 * 85.0 / 0.9;
    return std::chrono::seconds(std::lround(joules / m_watts));
}
)";

// Builds a workspace over a small project in the test's own folder, with real editor sessions and
// highlighting, and grabs the window's content as a picture. The test creates the view itself,
// after the files, panes and dock are set up.
class SidebarScreenshotTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        // Sessions and highlighting are installed for the whole process, before the first document
        // is opened. TearDown() takes both out again by setting empty factories.
        EditorSession::installAsDocumentSessions();
        SyntaxHighlighter::installAsDocumentHighlighting();
        // Made after the isolation, so that it writes the test's own defaults.
        bookmarks = makeTestBookmarkStore();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        // Runs each symbol job at once in the calling thread, so the pictures do not depend on
        // when a background run ends.
        workspace->symbols().setRunner([](std::function<void()> job) { job(); });
        // Moves the pointer away from the window, so that nothing in the pictures is drawn as
        // hovered.
        QCursor::setPos(4000, 4000);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building: the view was made on the workspace, and the
        // workspace on the bookmarks. The factories are cleared once the documents that use them
        // are gone.
        view.reset();
        workspace.reset();
        bookmarks.reset();
        DocumentHighlighting::setFactory({});
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }

    // Writes `text` to `name` in the project folder.
    QString write(const QString &name, const QString &text)
    {
        const QString path = pathFor(QStringLiteral("kettle/") + name);
        // `name` may hold folders of its own, such as "docs/guide.md", so the file's parent folder
        // is made first. The file is closed when this method returns, which puts the text on disk
        // before open() reads it.
        QDir().mkpath(QFileInfo(path).path());
        QFile written(path);
        EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(text.toUtf8());
        return path;
    }

    EditorDocument &open(const QString &name, const QString &text)
    {
        EditorDocument *document = workspace->open(QUrl::fromLocalFile(write(name, text)));
        EXPECT_TRUE(document);
        return *document;
    }

    QImage save(const QString &name)
    {
        // A theme change reaches the widgets through the event loop, so pending events are handled
        // before the picture is taken.
        EXPECT_TRUE(EventWaits::drainPostedEvents(5));
        const QImage image = view->grab().toImage();
        // The folder lies next to the one that holds the test program. A later run overwrites the
        // pictures of the same name.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral(".png")));
        return image;
    }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ContentView> view;
};

TEST_F(SidebarScreenshotTest, TheWindowWithSidebarTwoPanesAndDockInEachTheme)
{
    // These files only fill the folder tree; they are never opened, so a single newline is enough
    // content.
    for (const QString &name : {QStringLiteral("CMakeLists.txt"), QStringLiteral("docs/guide.md"),
                               QStringLiteral("tests/KettleTest.cpp"), QStringLiteral("src/main.cpp"),
                               QStringLiteral(".gitignore"), QStringLiteral("LICENSE")})
        write(name, QStringLiteral("\n"));
    workspace->folders().setFolderRoot(QUrl::fromLocalFile(pathFor(QStringLiteral("kettle"))));
    EditorDocument &swatch = open(QStringLiteral("src/Kettle.h"), QString::fromUtf8(kettleHeader));
    EditorDocument &sorting = open(QStringLiteral("src/Kettle.cpp"), QString::fromUtf8(kettleSource));
    open(QStringLiteral("README.md"), QStringLiteral("# Kettle\n\nBoiling times by power and amount.\n"));
    workspace->select(sorting);
    workspace->splitEditor();
    workspace->select(swatch);
    // The editor's text is now one newline longer than the file on disk, so refreshDirtyState()
    // finds the document changed and the pictures include an unsaved file.
    sorting.textStorage().setString(QString::fromUtf8(kettleSource) + QStringLiteral("\n"));
    sorting.refreshDirtyState();
    workspace->chrome().setShowSidebar(true);
    workspace->chrome().setShowRightDock(true);
    workspace->chrome().setRightDockWidth(280);
    workspace->setSidebarPanel(SidebarPanel::files());

    view = std::make_unique<ContentView>(*workspace);
    view->resize(1440, 820);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Opened as a person would, once the tree has listed the folder.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    workspace->folders().setFolderExpanded(pathFor(QStringLiteral("kettle")), true);
    workspace->folders().setFolderExpanded(pathFor(QStringLiteral("kettle/src")), true);

    // The same view serves both themes, so the second picture also shows that a visible window
    // follows a change of the setting.
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        const bool dark = mode == AppearanceMode::dark;
        const QImage image = save(dark ? QStringLiteral("window-sidebar-dark") : QStringLiteral("window-sidebar-light"));
        auto *sidebar = view->findChild<SidebarView *>();
        ASSERT_TRUE(sidebar);
        EXPECT_TRUE(sidebar->isVisible());
        // The sidebar is drawn on the window's colour, light or dark with the theme.
        const QPoint inside = sidebar->mapTo(view.get(), QPoint(sidebar->width() / 2, sidebar->height() - 4));
        // Comparing with `dark` checks both themes in one line: a background of lightness 0.9
        // gives false, which is right for the light theme and fails for the dark one.
        EXPECT_EQ(QColor(image.pixel(inside)).lightnessF() < 0.5, dark);
    }
}

} // namespace
