/*
 * Exercises the editor-tools badge inside a whole status bar, from the switch to the socket to the
 * dot and tooltip on show. The workspace holds the shared state: whether the tools are on, the
 * socket's path and the last failure. A click or a direct call changes that state, the workspace
 * announces it, and the badge redraws once posted events have run, which is why tests call
 * settleBadge before looking. The socket is a real file under the fixture's root, so the tests
 * also look on disk and can block its folder to force a failure.
 */
#include "Views/EditorAreaFixture.h"

#include "Core/Agent/AgentStream.h"
#include "Core/Appearance/AppearanceMode.h"
#include "Core/EditorTools/EditorContextServer.h"
#include "Views/StatusBar/EditorToolsBadge.h"
#include "Views/StatusBar/ModelProxyBadge.h"
#include "Views/StatusBar/StatusBarContent.h"
#include "Views/StatusBar/StatusBarView.h"
#include "support/EventWaits.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

namespace {

using Dot = EditorToolsBadge::Dot;

// Both help() and the tooltip start with this text. Its closing blank line puts the state's
// sentence in a paragraph of its own.
const QString purpose = QStringLiteral(
    "Editor tools (MCP) — lets AI agents in this window's terminals and in the Claude panel read your open files as "
    "you have typed them, and propose edits, which always ask first. Off, nothing can reach this window.\n\n");

class EditorToolsBadgeTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        EditorAreaFixture::SetUp();
        bar = std::make_unique<StatusBarView>(*workspace);
        bar->resize(900, bar->height());
        bar->show();
    }
    void TearDown() override
    {
        bar.reset();
        EditorAreaFixture::TearDown();
    }

    EditorToolsBadge &badge() { return *bar->editorToolsBadge(); }
    // The badge as it is drawn once the window's change has reached it.
    void settleBadge() { ASSERT_TRUE(EventWaits::drainPostedEvents()); }
    QString socketFolder() const { return root() + QStringLiteral("/runtime/halvenor-mcp"); }
    // The dot's middle: filled, or the hole of the ring.
    QColor dotMiddle()
    {
        // Ratio 1.0 makes one icon unit one pixel, so (3, 3) is the same spot on a high-density
        // screen.
        const QImage dot = badge().button()->icon().pixmap(badge().button()->iconSize(), 1.0).toImage();
        return dot.pixelColor(3, 3);
    }
    // The tooltip's text as the person reads it.
    QString shownTip()
    {
        QTextDocument tip;
        tip.setHtml(badge().button()->toolTip());
        // One line break between paragraphs there; none within them.
        return tip.toPlainText().replace(u'\n', QStringLiteral("\n\n"));
    }
    QAction *copyItem(QMenu &menu)
    {
        // The menu's two titles are checked on each call, so a test that fetches the copy item
        // needs no separate check of them.
        const QList<QAction *> items = menu.actions();
        EXPECT_EQ(items.size(), 2);
        EXPECT_EQ(items.value(0)->text(), QStringLiteral("Set Up Claude Code Integration…"));
        EXPECT_EQ(items.value(1)->text(), QStringLiteral("Copy MCP Config"));
        return items.value(1);
    }

    std::unique_ptr<StatusBarView> bar;
};

TEST_F(EditorToolsBadgeTest, TheDotAndTooltipFollowTheSwitchTheSocketAndTheLastFailure)
{
    // The rows build on one another: one workspace runs through them in this order, so "off"
    // starts from a listening socket and the failure is set while the tools are off. The first
    // row's `act` does nothing, to show the state a window starts in.
    const struct {
        const char *what;
        std::function<void(Workspace &)> act;
        Dot dot;
        QString state;
    } states[] = {
        {"on, nobody asked yet", [](Workspace &) {}, Dot::waiting,
         QStringLiteral("On — opens with the first terminal or agent — click to turn off.")},
        {"on and listening", [](Workspace &window) { ASSERT_TRUE(window.editorContextSocketPath()); }, Dot::listening,
         QStringLiteral("On and listening — click to turn off.")},
        {"off", [](Workspace &window) { window.setEditorToolsEnabled(false); }, Dot::off,
         QStringLiteral("Off — click to turn on.")},
        {"a failure kept while off",
         [](Workspace &window) {
             // The field is written directly, so the signal is sent by hand to make the badge look
             // again. A failure outranks the switch: the dot says failed although the tools are
             // off.
             window.editorToolsFailure = QStringLiteral("bind failed: Address already in use");
             emit window.changed();
         },
         Dot::failed, QStringLiteral("Could not start: bind failed: Address already in use")},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.what);
        state.act(*workspace);
        settleBadge();
        EXPECT_EQ(badge().dot(), state.dot);
        EXPECT_EQ(badge().help(), purpose + state.state);
        EXPECT_EQ(shownTip(), purpose + state.state);
        // Only the ring is hollow.
        EXPECT_EQ(dotMiddle().alpha() == 0, state.dot == Dot::waiting);
    }
    EXPECT_GT(dotMiddle().red(), dotMiddle().blue()) << "orange";

    // A plain file where the sockets' folder belongs: switching on fails, and says why.
    workspace->editorToolsFailure.reset();
    const QString folder = socketFolder();
    // Clears whatever stands at the path, folder or file, and makes sure of the parent, so that
    // the plain file can be written there.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    writeTestFile(folder, "");
    badge().button()->click();
    settleBadge();
    // A failed start leaves the switch on; the failure is told by its own field.
    EXPECT_TRUE(workspace->editorToolsEnabled());
    ASSERT_TRUE(workspace->editorToolsFailure);
    EXPECT_EQ(badge().dot(), Dot::failed);
    EXPECT_EQ(shownTip(), purpose + QStringLiteral("Could not start: ") + *workspace->editorToolsFailure);
    EXPECT_TRUE(workspace->editorToolsFailure->contains(folder)) << qPrintable(*workspace->editorToolsFailure);
}

TEST_F(EditorToolsBadgeTest, AClickSwitchesAndBindsOnceAndTheMenuCopiesTheConfiguration)
{
    workspace->setEditorToolsEnabled(false);
    settleBadge();
    std::unique_ptr<QMenu> menu(badge().makeMenu());
    EXPECT_FALSE(copyItem(*menu)->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    copyItem(*menu)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QSignalSpy changes(workspace.get(), &Workspace::changed);
    badge().button()->click();
    settleBadge();
    EXPECT_TRUE(workspace->editorToolsEnabled());
    // Switching on by hand opens the socket at once, without the waiting state of a window that
    // starts with the tools on.
    EXPECT_EQ(badge().dot(), Dot::listening);
    const std::optional<QString> socket = workspace->editorContext().socketPath();
    ASSERT_TRUE(socket);
    EXPECT_TRUE(QFileInfo(*socket).exists());

    // The first menu was made while the tools were off, so a new one is made to show the enabled
    // item.
    menu.reset(badge().makeMenu());
    ASSERT_TRUE(copyItem(*menu)->isEnabled());
    copyItem(*menu)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AgentStream::mcpConfiguration(*socket));
    EXPECT_EQ(workspace->editorContext().socketPath(), socket) << "copying binds nothing anew";

    badge().button()->click();
    settleBadge();
    EXPECT_FALSE(workspace->editorToolsEnabled());
    EXPECT_FALSE(QFileInfo::exists(*socket));
    badge().button()->click();
    settleBadge();
    // Off removed the socket file; on again binds the same path, so a configuration copied earlier
    // still names the right socket.
    EXPECT_EQ(workspace->editorContext().socketPath(), socket);
    // One change at the least for each of the three clicks.
    EXPECT_GE(changes.count(), 3);
}

TEST_F(EditorToolsBadgeTest, ClosesTheBarWithOrWithoutADocumentInEitherTheme)
{
    const auto atRightEnd = [this] {
        settleBadge();
        EXPECT_TRUE(badge().isVisible());
        // The model-proxy badge follows it and closes the bar.
        const QWidget &last = *bar->modelProxyBadge();
        const QRect shown(badge().mapTo(bar.get(), QPoint(0, 0)), badge().size());
        const QRect closing(last.mapTo(bar.get(), QPoint(0, 0)), last.size());
        // QRect::right() is the last pixel inside, hence the + 1: a badge with left 800 and width
        // 20 ends at 819, and the gap starts at 820.
        EXPECT_EQ(closing.left(), shown.right() + 1 + StatusBarStyle::spacing);
        EXPECT_LE(closing.right(), bar->width() - 10);
        // In this bar of 900 the closing badge ends between 886 and 890.
        EXPECT_GE(closing.right(), bar->width() - 14);
        EXPECT_TRUE(bar->rect().contains(shown));
        EXPECT_TRUE(bar->rect().contains(closing));
    };
    atRightEnd();
    EXPECT_TRUE(bar->readyLabel()->isVisible());
    EditorDocument &document = file(QStringLiteral("abcd.txt"), QStringLiteral("abcd\n"));
    workspace->select(document);
    atRightEnd();
    EXPECT_TRUE(bar->content()->isVisible());
    EXPECT_LE(bar->content()->geometry().right(), badge().geometry().left());

    // Asking for the path opens the socket, so the pictures show the listening dot.
    ASSERT_TRUE(workspace->editorContextSocketPath());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        settleBadge();
        const QImage image = bar->grab().toImage();
        const bool dark = mode == AppearanceMode::dark;
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/status-bar-mcp-dark.png")
                                              : QStringLiteral("/status-bar-mcp-light.png"))));
        const QPoint middle = badge().mapTo(bar.get(), badge().rect().center());
        // Row 2 lies near the bar's top edge, so the bar's background is sampled and not the icon
        // in the middle.
        EXPECT_EQ(QColor(image.pixel(middle.x(), 2)).lightnessF() < 0.5, dark);
    }
}

} // namespace
