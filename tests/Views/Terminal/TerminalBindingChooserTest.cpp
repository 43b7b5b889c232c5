/*
 * Exercises the chooser that asks what a new terminal should be bound to, in its three kinds: a
 * first terminal, an additional one and a split. The tests set up folders, documents and terminals
 * in the workspace, build a chooser directly and act on it by mouse or keyboard. They then read
 * the result from the terminal controller and the window's chrome. The pending questions are flags
 * on the controller that the chooser clears but does not set, so tests that depend on them raise
 * them first.
 */
#include "Views/Terminal/TerminalBindingChooser.h"
#include "Views/Terminal/TerminalBindingOptionButton.h"
#include "Views/Terminal/TerminalBindingOptions.h"
#include "Views/Terminal/TerminalHeaderButton.h"

#include "Core/Folders/WindowFolders.h"
#include "Core/Terminals/TerminalWindowFixture.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/FakeSession.h"
#include "Platform/UserDefaults.h"
#include "support/EventWaits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = TerminalBindingChooser::Kind;

class TerminalBindingChooserTest : public TerminalWindowTest {
protected:
    // Creates the directory on disk as well, so that a terminal can start in it. The title is
    // passed on as given, which keeps a missing title distinct from an empty one.
    WorkspaceFolder folder(const QString &name, std::optional<QString> title = std::nullopt)
    {
        QDir().mkpath(pathFor(name));
        return {QUrl::fromLocalFile(pathFor(name)), std::move(title)};
    }
    // Replaces the whole list of workspace folders rather than adding to it.
    void setFolders(const QList<WorkspaceFolder> &folders) { workspace->folders().setWorkspaceFolders(folders); }

    // The choices' titles, in order.
    static QStringList titles(const TerminalBindingChooser &chooser)
    {
        QStringList shown;
        for (const TerminalBindingOptionButton *choice : chooser.options().choices())
            shown << choice->title();
        return shown;
    }
    // Clicks the choice titled `title` near its corner: the whole backing takes clicks.
    static void click(TerminalBindingChooser &chooser, const QString &title)
    {
        for (TerminalBindingOptionButton *choice : chooser.options().choices())
            if (choice->title() == title) {
                QTest::mouseClick(choice, Qt::LeftButton, Qt::NoModifier, QPoint(2, choice->height() - 2));
                // Leaves at once, because a click can start a terminal and so change the choices
                // being walked.
                return;
            }
        FAIL() << "no choice " << title.toStdString();
    }
    // Runs the event loop until the condition holds or the deadline passes, so a test need not
    // know whether the list changes at once or in a later event.
    static bool waitFor(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(condition, EventWaits::deadlineMs);
    }
};

TEST(TerminalBindingChooserPathTest, ShortPathTable)
{
    const QString home = QDir::homePath();
    const auto at = [](const QString &path) { return QUrl::fromLocalFile(path); };
    // Only the home folder itself and paths below it are shortened. With a home of /home/me,
    // /home/meg shares the letters but not the folder and stays whole, and a path that differs in
    // case counts as a different one. Spaces and percent signs come out as typed, not as URL
    // escapes.
    const struct {
        QString path;
        QString shown;
    } rows[] = {
        {home, QStringLiteral("~")},
        {home + QStringLiteral("/src"), QStringLiteral("~/src")},
        {home + QStringLiteral("/src/app"), QStringLiteral("~/src/app")},
        {home + QStringLiteral("g"), home + QStringLiteral("g")},
        {QStringLiteral("/tmp/x"), QStringLiteral("/tmp/x")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {home.toUpper() + QStringLiteral("/src"), home.toUpper() + QStringLiteral("/src")},
        {home + QStringLiteral("/a b%c"), QStringLiteral("~/a b%c")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TerminalBindingChooser::shortPath(at(row.path)), row.shown) << row.path.toStdString();
}

TEST(TerminalBindingOptionsTitleTest, FolderTitleTable)
{
    // A missing title and an empty one both fall back to the last part of the path. A trailing
    // slash does not make that part empty, and the root, which has no last part, is shown as "/".
    const struct {
        WorkspaceFolder folder;
        QString title;
    } rows[] = {
        {{QUrl::fromLocalFile(QStringLiteral("/work/app")), std::nullopt}, QStringLiteral("app")},
        {{QUrl::fromLocalFile(QStringLiteral("/work/app")), QString()}, QStringLiteral("app")},
        {{QUrl::fromLocalFile(QStringLiteral("/work/app")), QStringLiteral("Front end")}, QStringLiteral("Front end")},
        {{QUrl::fromLocalFile(QStringLiteral("/work/app/")), std::nullopt}, QStringLiteral("app")},
        {{QUrl::fromLocalFile(QStringLiteral("/")), std::nullopt}, QStringLiteral("/")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.folder.title(), row.title) << row.folder.url.toString().toStdString();
}

TEST_F(TerminalBindingChooserTest, EachKindOffersItsChoices)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    // The empty title is deliberate: the choice still has to read "q".
    const WorkspaceFolder q = folder(QStringLiteral("q"), QString());
    setFolders({p, q});
    // Gives p its terminal before any chooser is built, which is why the first kind leaves p out
    // while the other two still offer it.
    terminals().startFolderTerminal(p, false);
    opened(QStringLiteral("a.txt"), "a\n");
    const QString qDetail = QStringLiteral("Starts in ") + TerminalBindingChooser::shortPath(q.url) +
                            QStringLiteral(" and stays open for as long as the project does.");

    // Expected title, back button and choices for each kind. The document comes first and q last
    // in every row, so the checks on the first and last choice hold for all three.
    const struct {
        Kind kind;
        QString title;
        bool goesBack;
        QStringList choices;
    } rows[] = {
        {Kind::first, QStringLiteral("New Terminal"), false, {QStringLiteral("a.txt"), QStringLiteral("q")}},
        {Kind::additional, QStringLiteral("New Terminal"), true,
         {QStringLiteral("a.txt"), QStringLiteral("p"), QStringLiteral("q")}},
        {Kind::split, QStringLiteral("Split Terminal"), true,
         {QStringLiteral("a.txt"), QStringLiteral("p"), QStringLiteral("q")}},
    };
    for (const auto &row : rows) {
        // Two rows share the title "New Terminal"; the suffix tells them apart in a failure
        // message.
        SCOPED_TRACE(row.title.toStdString() + (row.goesBack ? " going back" : ""));
        TerminalBindingChooser chooser(row.kind, *workspace);
        EXPECT_EQ(TerminalBindingChooser::title(row.kind), row.title);
        // The hide button sits directly in the header, so its parent's height is the header's.
        EXPECT_EQ(chooser.hideButton()->parentWidget()->height(), TerminalBindingChooser::headerHeight);
        // The first kind has no earlier terminal to return to and therefore no back button.
        EXPECT_EQ(chooser.backButton() != nullptr, row.goesBack);
        if (chooser.backButton()) {
            EXPECT_EQ(chooser.backButton()->symbol(), QStringLiteral("xmark"));
            EXPECT_EQ(chooser.backButton()->help(), QStringLiteral("Go back to the terminal you were in"));
        }
        EXPECT_EQ(chooser.hideButton()->help(), QStringLiteral("Hide the terminal panel"));
        EXPECT_EQ(titles(chooser), row.choices);
        EXPECT_FALSE(chooser.options().showsEmptyMessage());
        EXPECT_EQ(chooser.options().texts().prompt, QStringLiteral("What should this terminal be bound to?"));
        const QList<TerminalBindingOptionButton *> choices = chooser.options().choices();
        EXPECT_EQ(choices.first()->symbol(), QStringLiteral("doc.text"));
        EXPECT_EQ(choices.first()->detail(),
                  QStringLiteral("Starts in this file’s folder and closes with the tab unless it is pinned."));
        EXPECT_EQ(choices.last()->symbol(), QStringLiteral("folder"));
        EXPECT_EQ(choices.last()->detail(), qDetail);
    }
}

TEST_F(TerminalBindingChooserTest, WithNothingToOfferTheListSaysSo)
{
    {
        // The inner scope ends this chooser before folders are added, so it sees an empty window
        // only.
        TerminalBindingChooser chooser(Kind::first, *workspace);
        EXPECT_TRUE(titles(chooser).isEmpty());
        EXPECT_TRUE(chooser.options().showsEmptyMessage());
        EXPECT_EQ(chooser.options().texts().emptyMessage, QStringLiteral("Open a file or a folder to start a terminal."));
    }

    // Every folder already has its terminal: nothing for a first one, all of them for another.
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    setFolders({p});
    // Uses up the only folder, which empties the list for a first terminal but not for an
    // additional one.
    terminals().startFolderTerminal(p, false);
    TerminalBindingChooser first(Kind::first, *workspace);
    EXPECT_TRUE(titles(first).isEmpty());
    EXPECT_TRUE(first.options().showsEmptyMessage());
    TerminalBindingChooser additional(Kind::additional, *workspace);
    EXPECT_EQ(titles(additional), QStringList{QStringLiteral("p")});
    EXPECT_FALSE(additional.options().showsEmptyMessage());
    // Raised by hand, since this chooser was built directly and not by asking for a terminal;
    // otherwise the check that the click clears it would prove nothing.
    terminals().setAskingForNewTerminal(true);
    click(additional, QStringLiteral("p"));
    // One terminal was started above and the click adds a second on the same folder.
    EXPECT_EQ(terminals().openSessions().size(), 2);
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
}

TEST_F(TerminalBindingChooserTest, TheBackButtonClearsOnlyItsOwnQuestion)
{
    for (const Kind kind : {Kind::additional, Kind::split}) {
        // Both questions are raised in each round, so clearing the wrong one, or both, would show.
        terminals().setAskingForNewTerminal(true);
        terminals().setAskingForSplit(true);
        TerminalBindingChooser chooser(kind, *workspace);
        QTest::mouseClick(chooser.backButton(), Qt::LeftButton);
        // For an additional terminal this flag has to be cleared and the split's kept; for a split
        // it is the other way round. Each comparison is therefore true for the question that
        // should survive.
        EXPECT_EQ(terminals().isAskingForNewTerminal(), kind == Kind::split);
        EXPECT_EQ(terminals().isAskingForSplit(), kind == Kind::additional);
    }
    TerminalBindingChooser first(Kind::first, *workspace);
    EXPECT_EQ(first.backButton(), nullptr);
}

TEST_F(TerminalBindingChooserTest, AChoiceStartsTheTerminalItsKindCallsFor)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    setFolders({p});
    EditorDocument *document = opened(QStringLiteral("a.txt"), "a\n");
    // Lists the bindings in the order of openSessions(), so the comparisons below check the order
    // of the terminals as well as their targets.
    const auto bindings = [this] {
        QList<TerminalBinding> open;
        for (const TerminalSession *session : terminals().openSessions())
            open << session->binding();
        return open;
    };
    const TerminalBinding onDocument = TerminalBinding::document(document->id());
    const TerminalBinding onFolder = TerminalBinding::folder(p.url);

    {
        // The first terminal reuses what is open on the same binding, and a document picked
        // here makes the window prefer document terminals.
        TerminalBindingChooser chooser(Kind::first, *workspace);
        click(chooser, QStringLiteral("p"));
        click(chooser, QStringLiteral("a.txt"));
        EXPECT_TRUE(terminals().prefersDocumentTerminals());
        // Comes when both terminals are already open and must add none: the list below still holds
        // two.
        QTest::mouseClick(chooser.options().choices().first(), Qt::LeftButton);
        EXPECT_EQ(bindings(), (QList<TerminalBinding>{onFolder, onDocument}));
    }
    {
        // Another terminal is always a fresh one.
        TerminalBindingChooser chooser(Kind::additional, *workspace);
        // The document goes first this time, the reverse of the block above, so the expected list
        // reads folder, document, document, folder.
        for (const QString &title : {QStringLiteral("a.txt"), QStringLiteral("p")}) {
            terminals().setAskingForNewTerminal(true);
            click(chooser, title);
            EXPECT_FALSE(terminals().isAskingForNewTerminal());
        }
        EXPECT_EQ(bindings(), (QList<TerminalBinding>{onFolder, onDocument, onDocument, onFolder}));
        // Position 2 holds the second terminal on the document, hence instance 2.
        EXPECT_EQ(terminals().openSessions().at(2)->instance(), 2);
    }
    {
        // A split puts a fresh terminal beside the focused pane.
        TerminalBindingChooser chooser(Kind::split, *workspace);
        for (const QString &title : {QStringLiteral("a.txt"), QStringLiteral("p")}) {
            // Every split needs its own accepted request, since the click before it has cleared
            // the last one.
            ASSERT_TRUE(terminals().requestSplitTerminal());
            click(chooser, title);
            EXPECT_FALSE(terminals().isAskingForSplit());
        }
        // Four terminals were open and two splits were added. The group on screen began with one
        // pane, so it now has three.
        EXPECT_EQ(terminals().openSessions().size(), 6);
        EXPECT_EQ(terminals().panes().ids().size(), 3);
        EXPECT_EQ(terminals().selectedSession(), terminals().openSessions().last());
    }
}

TEST_F(TerminalBindingChooserTest, TheListFollowsTheWindow)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    const WorkspaceFolder q = folder(QStringLiteral("q"));
    // Built while nothing is open, so every title seen later has to arrive through an update.
    TerminalBindingChooser chooser(Kind::first, *workspace);
    EXPECT_TRUE(titles(chooser).isEmpty());

    setFolders({p, q});
    EXPECT_TRUE(waitFor([&] { return titles(chooser) == QStringList{QStringLiteral("p"), QStringLiteral("q")}; }));
    EXPECT_FALSE(chooser.options().showsEmptyMessage());

    opened(QStringLiteral("a.txt"), "a\n");
    // Asking for value(0) gives an empty string on an empty list, where first() would not be
    // allowed, so the condition can be polled before the document arrives.
    EXPECT_TRUE(waitFor([&] { return titles(chooser).value(0) == QStringLiteral("a.txt"); }));

    // A terminal started elsewhere takes its folder off the list for a first terminal.
    terminals().startFolderTerminal(p, false);
    EXPECT_TRUE(waitFor([&] { return titles(chooser) == QStringList{QStringLiteral("a.txt"), QStringLiteral("q")}; }));

    // Only what changed rebuilds the choices.
    const QList<TerminalBindingOptionButton *> before = chooser.options().choices();
    // A change in the window that the choices do not depend on.
    workspace->chrome().setTerminalListWidth(200);
    // Gives a pending rebuild its chance to run, so the comparison below is not made too early.
    EventWaits::drainPostedEvents();
    // Compares the button pointers and not the titles: a rebuild would give equal titles on new
    // buttons.
    EXPECT_EQ(chooser.options().choices(), before);
}

TEST_F(TerminalBindingChooserTest, HidingThePanelLeavesFullHeightAndFocusesTheEditor)
{
    EditorDocument *document = opened(QStringLiteral("a.txt"), "a\n");
    workspace->chrome().setShowTerminal(true);
    // Maximized beforehand, so that hiding has a full-height state to leave.
    workspace->chrome().setTerminalMaximized(true);
    // The cast is unchecked and holds because the fixture's documents have FakeSession editors;
    // another session type would make it invalid.
    auto &editor = *static_cast<FakeSession *>(document->session(workspace->activeGroupID()));
    // Opening the document may already have focused the editor, so the test looks for an increase
    // and not for a fixed count.
    const int focusedBefore = editor.focused;

    TerminalBindingChooser chooser(Kind::first, *workspace);
    QTest::mouseClick(chooser.hideButton(), Qt::LeftButton);
    EXPECT_FALSE(workspace->chrome().showTerminal());
    EXPECT_FALSE(workspace->chrome().isFullHeight());
    // The hidden state is stored too, under a key that ends in the chrome's own suffix.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("showTerminal") + workspace->chrome().suffix()));
    EXPECT_GT(editor.focused, focusedBefore);
}

TEST_F(TerminalBindingChooserTest, ALongDetailWrapsInsideItsChoice)
{
    // The list is used here without a chooser, with its own texts. Sixty words of four letters and
    // their spaces, 299 characters after trimming, cannot fit on one line at 300 pixels. No
    // document is offered, so its detail stays empty.
    const TerminalBindingOptions::Texts texts{
        .prompt = QStringLiteral("Which?"),
        .documentDetail = {},
        .folderDetail = [](const WorkspaceFolder &) { return QStringLiteral("word ").repeated(60).trimmed(); },
        .emptyMessage = QStringLiteral("Nothing."),
    };
    int chosen = 0;
    // The document callback is left empty because no document choice is made. The folder callback
    // counts through a reference, so the counter is declared first and outlives the list.
    TerminalBindingOptions counting(texts, {}, [&](const WorkspaceFolder &) { ++chosen; });
    // A null document leaves out the document choice, which makes the folder the first one.
    counting.setChoices(nullptr, {folder(QStringLiteral("p"))});
    counting.resize(300, 400);
    counting.show();
    // Sizes are read only after the window is exposed, when the layout has wrapped the text to the
    // real width.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&counting));
    TerminalBindingOptionButton *choice = counting.choices().first();
    EXPECT_LE(choice->width(), 300);
    EXPECT_GT(choice->height(), 3 * choice->fontMetrics().height()) << "the detail runs over several lines";
    // Two opposite corners and the centre, where the text lies: a label that kept the mouse to
    // itself would lose a click. The far corner uses width - 2 and height - 2 to stay inside, as
    // the last pixel is at size - 1.
    for (const QPoint at : {QPoint(1, 1), QPoint(choice->width() - 2, choice->height() - 2),
                            QPoint(choice->width() / 2, choice->height() / 2)})
        QTest::mouseClick(choice, Qt::LeftButton, Qt::NoModifier, at);
    // One pick for each of the three points.
    EXPECT_EQ(chosen, 3);
}

// With the keyboard, Up and Down walk the choices without leaving them, Return picks the one
// that has it, and Escape goes back (or, for the first terminal, hides the panel) and says so.
TEST_F(TerminalBindingChooserTest, TheKeysWalkPickAndCancel)
{
    setFolders({folder(QStringLiteral("p")), folder(QStringLiteral("q"))});
    opened(QStringLiteral("a.txt"), "a\n");
    workspace->chrome().setShowTerminal(true);
    terminals().setAskingForNewTerminal(true);
    TerminalBindingChooser chooser(Kind::additional, *workspace);
    chooser.show();
    QApplication::setActiveWindow(&chooser);
    // Keyboard focus exists only in the active window, so the walk cannot start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    // Kept for the whole walk, which moves the focus only and so leaves the buttons as they are.
    const QList<TerminalBindingOptionButton *> choices = chooser.options().choices();
    ASSERT_EQ(choices.size(), 3);
    chooser.options().takeKeyboard();
    // Gives -1 when the focus is on anything but one of these buttons, so a lost focus fails the
    // comparison.
    const auto focused = [&] { return choices.indexOf(qobject_cast<TerminalBindingOptionButton *>(QApplication::focusWidget())); };
    EXPECT_EQ(focused(), 0);
    // The third Down and the third Up press against the ends and must stay there, neither wrapping
    // nor leaving the list. The walk stops at 1, which is p, so that Return picks neither the
    // first nor the last choice.
    const struct {
        Qt::Key key;
        qsizetype focused;
    } walk[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1}};
    for (const auto &step : walk) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(focused(), step.focused) << step.key;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(terminals().openSessions().size(), 1);
    EXPECT_EQ(terminals().openSessions().first()->name(), QStringLiteral("p"));
    EXPECT_FALSE(terminals().isAskingForNewTerminal());

    // The pick has just cleared the question, so it is raised again to give Escape something to
    // cancel.
    terminals().setAskingForNewTerminal(true);
    // Attached after the pick, so only signals from Escape are counted.
    QSignalSpy cancelled(&chooser, &TerminalBindingChooser::cancelled);
    chooser.options().takeKeyboard();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
    // Going back closes the question but keeps the panel; hiding is left to the first kind below.
    EXPECT_TRUE(workspace->chrome().showTerminal());

    // Nothing to go back to: the first terminal's chooser goes with the panel.
    TerminalBindingChooser first(Kind::first, *workspace);
    // This chooser needs the active window for itself, so it is shown and activated before it
    // takes the keyboard.
    first.show();
    QApplication::setActiveWindow(&first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    QSignalSpy firstCancelled(&first, &TerminalBindingChooser::cancelled);
    first.options().takeKeyboard();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(firstCancelled.size(), 1);
    EXPECT_FALSE(workspace->chrome().showTerminal());
}

// The chooser for a split, saved in the build folder's screenshots/ for a person to look at.
TEST_F(TerminalBindingChooserTest, ChooserScreenshot)
{
    // One folder is named by its path and one by its title, so the picture shows both forms beside
    // the document.
    setFolders({folder(QStringLiteral("app")), folder(QStringLiteral("docs"), QStringLiteral("Documentation"))});
    opened(QStringLiteral("main.c"), "int main;\n");
    TerminalBindingChooser chooser(Kind::split, *workspace);
    chooser.resize(520, 300);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // Resolved from the directory of the test program, one level up, so the result does not depend
    // on where the tests are started.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the saving is checked, not the picture's content. The format follows from the file's
    // suffix, and an earlier picture of that name is overwritten.
    EXPECT_TRUE(chooser.grab().save(folder + QStringLiteral("/terminal-binding-chooser.png")));
}

} // namespace
