/*
 * Checks the window's toolbar against the command registry, the menus, the shared settings and the
 * active editor. Buttons are fetched by command id through the fixture, which refreshes the
 * toolbar first, so what a test reads reflects the current state. The tests then click buttons or
 * choose menu items and look for the same result on the other side.
 */
#include "../MenuTest.h"

#include "Core/Toolbar/EditorToolbarModel.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/CommandRegistry.h"
#include "Views/Toolbar/EditorToolbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

namespace {

// The window's toolbar beside its menus: the same commands, the same keys, the same state.
class ToolbarTest : public MenuTest {
protected:
    EditorToolbar &toolbar() const { return *window->findChild<EditorToolbar *>(); }
    static AppSettings &settings() { return AppSettings::shared(); }
    QToolButton &button(const char *id) const
    {
        // Refreshing on each lookup lets the waits below call this repeatedly and see a fresh
        // enabled state each time.
        toolbar().refreshNow();
        auto *found = qobject_cast<QToolButton *>(toolbar().control(QString::fromLatin1(id)));
        EXPECT_TRUE(found) << id;
        return *found;
    }
};

} // namespace

TEST_F(ToolbarTest, EveryCommandTheToolbarRunsIsOneTheApplicationRegisters)
{
    for (const QString &id : EditorToolbarModel::commandIDs())
        EXPECT_TRUE(CommandRegistry::shared().find(id)) << id.toStdString();
}

TEST_F(ToolbarTest, HelpTagsNameTheKeysTheMenusBind)
{
    // The tips are spelled out in full, key included. Increase Indent shows no key, and column
    // selection names a mouse gesture in its place.
    const struct {
        const char *id;
        const char *help;
    } rows[] = {
        {"back", "Back (Ctrl+[)"},
        {"find", "Find (Ctrl+F)"},
        {"replace", "Replace (Ctrl+Alt+F)"},
        {"findInFiles", "Find in Files (Ctrl+Shift+F)"},
        {"sidebar", "Show side panel (Ctrl+B)"},
        {"terminal", "Show terminal (Ctrl+Alt+`)"},
        {"comment", "Toggle Comment (Ctrl+/)"},
        {"columnSelection", "Select in columns (Alt+drag)"},
        {"indent", "Increase Indent"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(button(row.id).toolTip(), QString::fromLatin1(row.help)) << row.id;
}

TEST_F(ToolbarTest, TheWrapSwitchAndTheViewMenuAgreeAndTheMenuHidesTheToolbar)
{
    // The test starts from whatever the setting is and expects its opposite, so it does not depend
    // on the default. The menu then switches it back.
    const bool wrapping = settings().wordWrap();
    button("wrap").click();
    EXPECT_EQ(settings().wordWrap(), !wrapping);
    EXPECT_EQ(isChecked({"View", "Word Wrap"}), !wrapping);
    EXPECT_EQ(button("wrap").isChecked(), !wrapping);
    choose({"View", "Word Wrap"});
    EXPECT_EQ(button("wrap").isChecked(), wrapping);

    EXPECT_TRUE(isChecked({"View", "Show Toolbar"}));
    choose({"View", "Show Toolbar"});
    EXPECT_FALSE(workspace().chrome().showToolbar());
    EXPECT_TRUE(toolbar().isHidden());
    EXPECT_FALSE(isChecked({"View", "Show Toolbar"}));
    choose({"View", "Show Toolbar"});
    EXPECT_FALSE(toolbar().isHidden());
}

TEST_F(ToolbarTest, CutAndPasteRunOnTheActiveEditor)
{
    EditorDocument *document = openFile(QStringLiteral("notes.txt"), "hello world");
    ASSERT_TRUE(document);
    CodeTextView *view = commands().textView();
    ASSERT_TRUE(view);
    // With nothing selected there is nothing to cut. Selecting enables the button only after a
    // while, hence the wait below.
    EXPECT_FALSE(button("cut").isEnabled());
    view->setSelectedRange(TextRange{0, 5});
    ASSERT_TRUE(QTest::qWaitFor([this] { return button("cut").isEnabled(); }, EventWaits::deadlineMs));
    button("cut").click();
    // The range starts at 0 and is 5 long, so "hello" leaves the 11 characters and 6 remain, the
    // leading space included.
    EXPECT_EQ(document->textStorage().string(), u" world"_qs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"hello"_qs);
    ASSERT_TRUE(QTest::qWaitFor([this] { return button("paste").isEnabled() && button("undo").isEnabled(); },
                                EventWaits::deadlineMs));
    // An empty range at 6 puts the caret at the end of " world", so pasting inserts there and
    // replaces nothing.
    view->setSelectedRange(TextRange{6, 0});
    button("paste").click();
    EXPECT_EQ(document->textStorage().string(), u" worldhello"_qs);
}
