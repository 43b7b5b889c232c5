#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "App/MainCommands.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Text/TextStorage.h"
#include "Views/EditorArea/PaneSearchOverlay.h"
#include "Views/Find/FindDialog.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>
#include <set>

namespace {

// Stands in for the alerts a person would answer: it records the question and returns at once, so
// no test blocks on a dialog.
class Answering : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        // Message and informative text are joined by one newline, so a test can compare both with
        // a single string.
        asked << alert.messageText + QLatin1Char('\n') + alert.informativeText;
        // The result is the index of the button titled `answer`: with buttons {"A", "B"} and the
        // answer "B" it is 1. A title that is not among the buttons gives -1, which is raised to
        // 0, the first button.
        return int(std::max<qsizetype>(0, alert.buttons.indexOf(answer)));
    }
    // Set this before the choice that asks; it stays in force for later questions until it is
    // changed.
    QString answer;
    // Grows through the whole test and is not emptied between choices, so the tests compare
    // running totals: 1 after the first question, 2 after the second.
    QStringList asked;
};

// What the window in front holds when a menu opens.
enum class Holding { nothing, clean, dirty, readOnly, pluginBuffer, untitled, folder };

// The enable test walks this list and also builds its "always" set from it, so a value added to
// the enum must be added here too or it goes untried.
const std::vector<Holding> everyHolding = {Holding::nothing,      Holding::clean,    Holding::dirty, Holding::readOnly,
                                           Holding::pluginBuffer, Holding::untitled, Holding::folder};

// Takes its own copy of the title because `remove` changes the string in place. It strips the
// mnemonic marks, so "&Save" becomes "Save" and the paths don't depend on which letter is marked.
QString plain(QString title)
{
    return title.remove(QLatin1Char('&'));
}

// Opens `menu` as a person would see it: its rules are asked, its rebuilt parts made; then its
// submenus in turn.
void openAll(QMenu &menu)
{
    // The signal comes before the actions are read, because its handlers may replace them; a list
    // read earlier could miss new entries or hold old ones.
    emit menu.aboutToShow();
    for (QAction *action : menu.actions())
        if (action->menu())
            openAll(*action->menu());
}

// Every item below `menu` by its path of titles ("File/Save"), submenus included.
void collect(QMenu &menu, const QString &path, std::map<QString, QAction *> &items)
{
    // Emits no signal itself, so it sees the menus as `openAll` left them. Call it after
    // `openAll`, or the rebuilt lists may be out of date.
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QString itemPath = path + QLatin1Char('/') + plain(action->text());
        // A submenu's own item is stored as well as its entries, so both "File/Workspace" and
        // "File/Workspace/New Workspace…" are keys. Two items with the same path share one key,
        // and the later one is kept.
        items[itemPath] = action;
        if (action->menu())
            collect(*action->menu(), itemPath, items);
    }
}

// Gives each test one exposed window with a settled session, and helpers that act through the
// menus rather than calling the commands directly.
class MainCommandsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Shared stores hold the defaults of the test that made them: each test starts afresh.
        // The settings first: they wait for their checks of the recent paths, which ask the
        // bookmark store.
        AppSettings::resetSharedForTesting();
        BookmarkStore::resetSharedForTesting();
        // Set before the application exists, so that the preference already holds when the first
        // window opens.
        AppSettings::shared().setShowWelcomeOnLaunch(false);
        EditorSession::installAsDocumentSessions();
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard());
        // The presenter is handed over before any window is opened; the window's workspace is then
        // given the same one below, so questions from either end up in `alerts`.
        registry->setApplicationPresenters({&alerts});
        app = std::make_unique<HalvenorApp>(*registry);
        window = app->openEditorWindow();
        window->workspace().setAlertPresenter(&alerts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Waits for the session to settle before a test touches the documents. A failed assertion
        // here ends SetUp, and the test body is then skipped, though TearDown still runs.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->workspace().hasSettledSession; }, 5000));
        QDir().mkpath(pathFor(QStringLiteral("work")));
    }
    void TearDown() override
    {
        // The application goes first because it was built on a reference to the registry. Both
        // must go here and not in the fixture's destructor: `alerts` is declared last, so it would
        // be destroyed before them while they may still hold its address. `window` must not be
        // used from here on.
        app.reset();
        registry.reset();
        AppSettings::resetSharedForTesting();
        BookmarkStore::resetSharedForTesting();
        // The shared bookmark library writes on a queue of its own: it goes while the test's
        // folders are still there, not at the process's exit.
        BookmarkLibrary::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    Workspace &workspace() const { return window->workspace(); }

    // Files land in the "work" folder that SetUp makes, the same folder that the folder state uses
    // as its root.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return writeTestFile(pathFor(QStringLiteral("work/") + name), bytes);
    }
    static QByteArray contents(const QString &path)
    {
        return readTestFile(path);
    }

    // Opens all the menus and returns their items by path. The pointers are good only until the
    // menus are opened again, since a rebuilt list may replace its actions; use them before the
    // next `choose`. Each entry of the menu bar must have a menu, as it is dereferenced unchecked.
    std::map<QString, QAction *> openedItems()
    {
        std::map<QString, QAction *> items;
        for (QAction *top : window->menuBar()->actions()) {
            openAll(*top->menu());
            collect(*top->menu(), plain(top->text()), items);
        }
        return items;
    }
    // Opens the menus down to the item and chooses it, as a person would.
    void choose(const QString &path)
    {
        // The menus are opened anew for each choice, so the item's enabled state reflects the
        // workspace as it is now. Qt ignores `trigger` on a disabled action, so choosing a greyed
        // item does nothing and reports nothing.
        const std::map<QString, QAction *> items = openedItems();
        const auto found = items.find(path);
        // A missing path fails the test but returns only from this helper; the calling test
        // carries on with its next line.
        ASSERT_NE(found, items.end()) << path.toStdString();
        found->second->trigger();
        // Lets work that the command queued on the event loop run before the caller looks at the
        // result.
        QApplication::processEvents();
    }

    // Save writes on a worker: waits until the document's file holds its text, or the save failed.
    void chooseSave(const EditorDocument &document)
    {
        choose(QStringLiteral("File/Save"));
        // The wait ends on success and failure alike, so callers must check the file, the dirty
        // state or the alerts themselves.
        ASSERT_TRUE(QTest::qWaitFor([&document] { return !document.isSaving(); }, 10'000));
    }

    // Leaves no documents and no folder root. `hold` starts with it so that one state can't leak
    // into the next; without it the folder root would still be set when a later state is tried.
    void forgetEverything()
    {
        for (EditorDocument *document : workspace().documents())
            workspace().forget(*document);
        workspace().folders().setFolderRoot(std::nullopt);
    }
    EditorDocument *openFile(const QString &name, const QByteArray &bytes)
    {
        return workspace().open(QUrl::fromLocalFile(writeFile(name, bytes)));
    }
    // Replaces the whole text, then has the dirty state worked out again. The order matters:
    // refreshed first, the state would be judged on the old text.
    static void edit(EditorDocument &document, const QString &text)
    {
        document.textStorage().setString(text);
        document.refreshDirtyState();
    }
    // Puts the workspace into one of the states of the enable table, always starting from an empty
    // one.
    void hold(Holding holding)
    {
        forgetEverything();
        switch (holding) {
        case Holding::nothing: break;
        case Holding::clean: openFile(QStringLiteral("clean.txt"), "clean\n"); break;
        case Holding::dirty: edit(*openFile(QStringLiteral("dirty.txt"), "dirty\n"), QStringLiteral("changed\n")); break;
        case Holding::readOnly: openFile(QStringLiteral("locked.txt"), "locked\n")->setReadOnly(true); break;
        // A buffer that comes from a plug-in and has no file, which is why the table leaves it out
        // of `withFile`.
        case Holding::pluginBuffer: {
            VirtualSource source;
            source.pluginID = QStringLiteral("org.example");
            source.key = QStringLiteral("report");
            ASSERT_TRUE(workspace().openVirtual(source, QStringLiteral("Report"), QStringLiteral("text")));
            break;
        }
        case Holding::untitled: workspace().newDocument(); break;
        // A folder root with a clean file open, so this state also counts as having a document and
        // a file. Only the workspace-saving items tell it apart from `clean`.
        case Holding::folder:
            workspace().folders().setFolderRoot(QUrl::fromLocalFile(pathFor(QStringLiteral("work"))));
            openFile(QStringLiteral("clean.txt"), "clean\n");
            break;
        }
    }

    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<HalvenorApp> app;
    // Not owned here: the pointer comes from the application, and the fixture never deletes it.
    EditorWindowView *window = nullptr;
    Answering alerts;
};

// Compares each item of File and Search with a table in all seven states, so an item that is
// enabled too often fails just as one that is enabled too seldom.
TEST_F(MainCommandsTest, EveryItemIsEnabledExactlyWhileWhatItNeedsIsThere)
{
    using enum Holding;
    const std::set<Holding> always(everyHolding.begin(), everyHolding.end());
    const std::set<Holding> document = {clean, dirty, readOnly, pluginBuffer, untitled, folder};
    // The states whose document has a file on disk: a plug-in's buffer and an untitled document
    // are missing.
    const std::set<Holding> withFile = {clean, dirty, readOnly, folder};
    // Maps each path to the states in which the item must be enabled. An empty set means never, as
    // for "No bookmarks", which is only a greyed notice.
    const std::map<QString, std::set<Holding>> expected = {
        {QStringLiteral("File/New"), always},
        {QStringLiteral("File/New Window"), always},
        {QStringLiteral("File/Vault…"), always},
        {QStringLiteral("File/Open…"), always},
        {QStringLiteral("File/Open Folder…"), always},
        {QStringLiteral("File/Workspace"), always},
        {QStringLiteral("File/Workspace/Add Folder to Workspace…"), always},
        {QStringLiteral("File/Workspace/New Workspace…"), always},
                {QStringLiteral("File/Bookmarks"), always},
        {QStringLiteral("File/Bookmarks/Bookmark This File"), withFile},
        {QStringLiteral("File/Bookmarks/No bookmarks"), {}},
        {QStringLiteral("File/Bookmarks/Show Bookmarks Pane"), always},
        {QStringLiteral("File/Open Recent File"), always},
        {QStringLiteral("File/Open Recent File/Clear Menu"), always},
        {QStringLiteral("File/Open Recent Project"), always},
        {QStringLiteral("File/Open Recent Project/Clear Menu"), always},
        {QStringLiteral("File/Save"), {clean, dirty, readOnly, untitled, folder}},
        {QStringLiteral("File/Save As…"), document},
        {QStringLiteral("File/Save All"), always},
        {QStringLiteral("File/Workspace/Save Workspace"), {folder}},
        {QStringLiteral("File/Workspace/Save Workspace As…"), {folder}},
        // A plug-in's buffer has no file either.
        {QStringLiteral("File/Rename Tab…"), {untitled, pluginBuffer}},
        {QStringLiteral("File/File on Disk"), always},
        {QStringLiteral("File/File on Disk/Reload from Disk"), withFile},
        {QStringLiteral("File/File on Disk/Compare with File on Disk"), withFile},
        {QStringLiteral("File/Move to Trash…"), withFile},
        {QStringLiteral("File/Close"), always},
        {QStringLiteral("File/Close All"), always},
        {QStringLiteral("File/Close All but This"), always},
        {QStringLiteral("File/Close All Saved"), always},
        {QStringLiteral("File/Close Window"), always},
        {QStringLiteral("File/Print…"), document},
        {QStringLiteral("File/Quit Halvenor"), always},
        {QStringLiteral("Search/Find…"), always},
        {QStringLiteral("Search/Replace…"), always},
        {QStringLiteral("Search/Find Next"), always},
        {QStringLiteral("Search/Find Previous"), always},
        {QStringLiteral("Search/Use Selection for Find"), always},
        {QStringLiteral("Search/Find in Files…"), always},
        {QStringLiteral("Search/Replace in Files…"), always},
        {QStringLiteral("Search/Mark All Occurrences"), always},
        {QStringLiteral("Search/Clear Marks"), always},
        {QStringLiteral("Search/Clear Search Field"), always},
        {QStringLiteral("Search/Line Bookmarks"), document},
        {QStringLiteral("Search/Line Bookmarks/Toggle Line Bookmark"), document},
        {QStringLiteral("Search/Line Bookmarks/Next Line Bookmark"), document},
        {QStringLiteral("Search/Line Bookmarks/Previous Line Bookmark"), document},
        {QStringLiteral("Search/Line Bookmarks/Remove Bookmarked Lines"), document},
        {QStringLiteral("Search/Line Bookmarks/Clear All Line Bookmarks"), document},
        {QStringLiteral("Search/Go to Line…"), always},
    };
    for (const Holding holding : everyHolding) {
        // The trace shows the state as its number in the enum, counted from 0: a failure under 4
        // is `pluginBuffer`, under 6 `folder`.
        SCOPED_TRACE(int(holding));
        hold(holding);
        for (const auto &[path, item] : openedItems()) {
            const QString menu = path.section(QLatin1Char('/'), 0, 0);
            if (menu == QStringLiteral("Encoding") || menu == QStringLiteral("Language")) {
                // Choices that change nothing without a document, never greyed.
                EXPECT_TRUE(item->isEnabled()) << path.toStdString();
                continue;
            }
            // The remaining menus have no rows in the table and are not judged here.
            if (menu != QStringLiteral("File") && menu != QStringLiteral("Search"))
                continue;
            // What the recent lists hold comes and goes; every entry opens.
            if (path.startsWith(QStringLiteral("File/Open Recent ")) && !path.endsWith(QStringLiteral("/Clear Menu"))
                && path.count(QLatin1Char('/')) == 2) {
                EXPECT_TRUE(item->isEnabled()) << path.toStdString();
                continue;
            }
            const auto row = expected.find(path);
            // An item without a row stops the test, so whoever adds one to File or Search has to
            // state here when it is enabled.
            ASSERT_NE(row, expected.end()) << "no rule in the table for " << path.toStdString();
            EXPECT_EQ(item->isEnabled(), row->second.contains(holding)) << path.toStdString();
        }
    }
}

// The active document's file goes to the Trash as the folder tree's does: after the same
// question, and its tab closes; a No leaves both.
TEST_F(MainCommandsTest, MoveToTrashAsksThenTrashesTheActiveFileAndClosesItsTab)
{
    EditorDocument *document = openFile(QStringLiteral("doomed.txt"), "doomed\n");
    ASSERT_TRUE(document);
    // Copied now, because `document` must not be touched once its tab has closed. The check below
    // therefore looks for an open document by path and not by pointer.
    const QString path = document->url()->toLocalFile();
    const auto holdsFile = [this, &path] {
        for (const EditorDocument *open : workspace().documents())
            if (open->url() && open->url()->toLocalFile() == path)
                return true;
        return false;
    };

    alerts.answer = QStringLiteral("Cancel");
    choose(QStringLiteral("File/Move to Trash…"));
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked.first().startsWith(QStringLiteral("Move “doomed.txt” to Trash?")));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(holdsFile());

    alerts.answer = QStringLiteral("Move to Trash");
    // The total of 2 shows that this choice asked once more and did not reuse the earlier Cancel.
    choose(QStringLiteral("File/Move to Trash…"));
    EXPECT_EQ(alerts.asked.size(), 2);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(holdsFile());
}

TEST_F(MainCommandsTest, NoKeyMeansTwoThingsAnywhereInTheMenuBar)
{
    MainCommands *commands = window->findChild<MainCommands *>();
    ASSERT_TRUE(commands);
    const QList<QAction *> keyed = commands->actionsWithKeys();
    std::map<QString, QString> owner;
    for (QAction *action : keyed) {
        for (const QKeySequence &key : action->shortcuts()) {
            const QString shown = key.toString(QKeySequence::PortableText);
            // `emplace` leaves an existing entry alone, so on a clash `first` still names the item
            // that had the key before, and the message can give both titles.
            const auto [first, isNew] = owner.emplace(shown, plain(action->text()));
            EXPECT_TRUE(isNew) << shown.toStdString() << " is the key of both " << first->second.toStdString()
                               << " and " << plain(action->text()).toStdString();
        }
    }
    // And no item slips past the list with a key of its own.
    for (const auto &[path, item] : openedItems()) {
        // Covers the opposite direction: a key set on an item but missing from `actionsWithKeys`
        // would escape the clash check above.
        if (!item->shortcut().isEmpty()) {
            EXPECT_TRUE(keyed.contains(item)) << path.toStdString();
        }
    }
    // Keeps the test from passing on an empty or nearly empty list, where no clash could show.
    EXPECT_GE(owner.size(), 20u);
}

TEST_F(MainCommandsTest, OpeningTheMenusMakesNoEditorSession)
{
    forgetEverything();
    EditorDocument *document = openFile(QStringLiteral("a.txt"), "a\n");
    ASSERT_TRUE(document);
    // The active document without an editor in its pane, as before the pane is laid out.
    document->discardSession(workspace().activeGroupID());
    ASSERT_TRUE(document->sessions().empty());
    // Opening runs the menus' rules, which look at the active document. They have to cope with one
    // that has no session, and must not create one just to decide what to enable.
    openedItems();
    EXPECT_TRUE(document->sessions().empty());
}

TEST_F(MainCommandsTest, ConvertingKeepsTheTextAndTheNextSaveWritesTheNewEncoding)
{
    forgetEverything();
    EditorDocument *document = openFile(QStringLiteral("note.txt"), "h\xc3\xa9llo\n");
    ASSERT_TRUE(document);
    choose(QStringLiteral("Encoding/UTF-16 LE BOM"));
    EXPECT_EQ(document->encoding(), TextEncoding::utf16LE());
    EXPECT_TRUE(document->isDirty());
    // The document is dirty only because its encoding changed; the characters stay as they were.
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("héllo\n"));

    chooseSave(*document);
    const QString text = QStringLiteral("héllo\n");
    // The expected bytes are the mark FF FE and then the UTF-16 units: six characters with the
    // newline, so 12 bytes and 14 in all. `utf16()` gives units in the machine's own byte order,
    // so this holds on a little-endian machine.
    const QByteArray expected = QByteArray("\xff\xfe", 2)
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(contents(document->url()->toLocalFile()), expected);
    EXPECT_FALSE(document->isDirty());
    EXPECT_TRUE(alerts.asked.isEmpty()) << alerts.asked.join(u'|').toStdString();
}

TEST_F(MainCommandsTest, AnEncodingThatCannotHoldTheTextFailsTheSaveByNameAndWritesNothing)
{
    forgetEverything();
    const QByteArray original = "caf\xc3\xa9\n";
    EditorDocument *document = openFile(QStringLiteral("menu.txt"), original);
    ASSERT_TRUE(document);
    // The conversion itself is accepted without a question; only the save finds that "é" has no
    // place in ASCII.
    choose(QStringLiteral("Encoding/US-ASCII"));
    EXPECT_TRUE(document->isDirty());

    chooseSave(*document);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked.first().contains(QStringLiteral("“é” (U+00E9) on line 1"))) << alerts.asked.first().toStdString();
    EXPECT_TRUE(alerts.asked.first().contains(QStringLiteral("US-ASCII")));
    // The bytes on disk are untouched, and the document stays dirty, so the user can choose
    // another encoding and save again.
    EXPECT_EQ(contents(document->url()->toLocalFile()), original);
    EXPECT_TRUE(document->isDirty());
}

TEST_F(MainCommandsTest, ReinterpretingReadsTheFileAgainAndAsksFirstWhenThatWouldDiscardChanges)
{
    forgetEverything();
    EditorDocument *document = openFile(QStringLiteral("bytes.txt"), "caf\xc3\xa9\n");
    ASSERT_TRUE(document);

    choose(QStringLiteral("Encoding/Reinterpret As/ISO 8859-1 (Latin-1)"));
    // The file holds "é" as the two bytes C3 A9. Latin-1 gives each byte its own character, so
    // they come out as "Ã" and "©".
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("cafÃ©\n"));
    EXPECT_EQ(document->encoding(), TextEncoding::latin1());
    EXPECT_FALSE(document->isDirty());
    EXPECT_TRUE(alerts.asked.isEmpty());

    edit(*document, QStringLiteral("typed\n"));
    alerts.answer = QStringLiteral("Cancel");
    choose(QStringLiteral("Encoding/Reinterpret As/UTF-8"));
    ASSERT_EQ(alerts.asked.size(), 1);
    // The alert is compared whole: the message, the newline that `Answering` puts between the
    // parts, then the informative text.
    EXPECT_EQ(alerts.asked.first(), QStringLiteral("“bytes.txt” has unsaved changes.\n"
                                                   "Reading it again as UTF-8 would discard them."));
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("typed\n"));
    EXPECT_EQ(document->encoding(), TextEncoding::latin1());

    alerts.answer = QStringLiteral("Discard and Reinterpret");
    choose(QStringLiteral("Encoding/Reinterpret As/UTF-8"));
    EXPECT_EQ(alerts.asked.size(), 2);
    // Nothing was saved in between, so the file still holds its first bytes; read as UTF-8 they
    // give "café", and the typed text is gone.
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("café\n"));
    EXPECT_FALSE(document->isDirty());
}

TEST_F(MainCommandsTest, ALineEndingChosenInTheMenuIsWhatTheNextSaveWrites)
{
    forgetEverything();
    EditorDocument *document = openFile(QStringLiteral("lines.txt"), "a\nb\n");
    ASSERT_TRUE(document);
    choose(QStringLiteral("Encoding/Convert Line Endings/Windows (CR LF)"));
    EXPECT_TRUE(document->isDirty());
    // The text in memory keeps plain LF whatever ending is chosen; the choice only shows in the
    // bytes that a save writes.
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("a\nb\n"));
    chooseSave(*document);
    EXPECT_EQ(contents(document->url()->toLocalFile()), "a\r\nb\r\n");

    choose(QStringLiteral("Encoding/Convert Line Endings/Macintosh (CR)"));
    chooseSave(*document);
    // Converting again after a CR LF save must give one CR for each line, "a\rb\r", with nothing
    // left over from the previous ending.
    EXPECT_EQ(contents(document->url()->toLocalFile()), "a\rb\r");
}

TEST_F(MainCommandsTest, WithoutADocumentTheFormatChoicesChangeNothingAndSayNothing)
{
    forgetEverything();
    for (const QString &path : {QStringLiteral("Encoding/UTF-16 BE BOM"), QStringLiteral("Encoding/Reinterpret As/US-ASCII"),
                                QStringLiteral("Encoding/Convert Line Endings/Unix (LF)"),
                                QStringLiteral("Language/Normal Text")})
        choose(path);
    EXPECT_TRUE(workspace().documents().isEmpty());
    EXPECT_TRUE(alerts.asked.isEmpty());
}

TEST_F(MainCommandsTest, FindShowsTheSearchBoxOverThePaneOrTheDialogWhenPreferred)
{
    forgetEverything();
    openFile(QStringLiteral("find.txt"), "needle\n");
    QApplication::processEvents();
    choose(QStringLiteral("Search/Find…"));
    EXPECT_TRUE(workspace().find().isVisible());
    EXPECT_FALSE(workspace().find().showsReplace());
    const auto overlayShown = [this] {
        for (PaneSearchOverlay *overlay : window->findChildren<PaneSearchOverlay *>())
            if (overlay->isVisible())
                return true;
        return false;
    };
    // The find state changes at once, but the overlay is given up to two seconds to appear.
    EXPECT_TRUE(QTest::qWaitFor(overlayShown, 2000));

    choose(QStringLiteral("Search/Replace…"));
    EXPECT_TRUE(workspace().find().showsReplace());

    AppSettings::shared().setUseFindDialog(true);
    workspace().folders().setFolderRoot(QUrl::fromLocalFile(pathFor(QStringLiteral("work"))));
    choose(QStringLiteral("Search/Find in Files…"));
    EXPECT_EQ(workspace().find().scope(), SearchScope::inFiles);
    const auto dialogShown = [] {
        // Searches all widgets of the application, so the dialog is found whichever window it
        // belongs to, or none.
        for (QWidget *widget : QApplication::allWidgets())
            if (qobject_cast<FindDialog *>(widget) && widget->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(dialogShown, 2000));
    choose(QStringLiteral("Search/Replace in Files…"));
    EXPECT_TRUE(workspace().find().showsReplace());
    // Switching to replace must keep the search on files and not fall back to the open document.
    EXPECT_EQ(workspace().find().scope(), SearchScope::inFiles);
}

TEST_F(MainCommandsTest, TheRecentListsOpenTheirPathsAndClearOnlyThemselves)
{
    forgetEverything();
    const QString notes = writeFile(QStringLiteral("notes.txt"), "notes\n");
    AppSettings &settings = AppSettings::shared();
    settings.setRecentFiles({notes});
    // Two titles are tried: "Site.CODE-WORKSPACE" loses its suffix although it is in capitals,
    // while "site.code" keeps its whole name because its ending is not that suffix. The tooltip
    // shortens the home folder to "~".
    settings.setRecentProjects({home() + QStringLiteral("/Site.CODE-WORKSPACE"), pathFor(QStringLiteral("site.code"))});

    std::map<QString, QAction *> items = openedItems();
    ASSERT_TRUE(items.contains(QStringLiteral("File/Open Recent Project/Site")));
    EXPECT_EQ(items[QStringLiteral("File/Open Recent Project/Site")]->toolTip(), QStringLiteral("~/Site.CODE-WORKSPACE"));
    EXPECT_TRUE(items.contains(QStringLiteral("File/Open Recent Project/site.code")));

    choose(QStringLiteral("File/Open Recent File/notes.txt"));
    ASSERT_TRUE(workspace().activeDocument());
    EXPECT_EQ(workspace().activeDocument()->url(), QUrl::fromLocalFile(notes));

    choose(QStringLiteral("File/Open Recent Project/Clear Menu"));
    EXPECT_TRUE(settings.recentProjects().isEmpty());
    // Clearing one list must leave the other, so the files are still there until their own "Clear
    // Menu" is chosen below.
    EXPECT_FALSE(settings.recentFiles().isEmpty());
    choose(QStringLiteral("File/Open Recent File/Clear Menu"));
    EXPECT_TRUE(settings.recentFiles().isEmpty());
}

TEST_F(MainCommandsTest, CloseClosesTheActiveTabAndLineBookmarksFollowTheCaret)
{
    forgetEverything();
    EditorDocument *first = openFile(QStringLiteral("one.txt"), "1\n2\n3\n");
    EditorDocument *second = openFile(QStringLiteral("two.txt"), "a\nb\n");
    // The document opened last is the active one, so the bookmark commands and Close below act on
    // `second`.
    ASSERT_EQ(workspace().activeDocument(), second);
    // Waits for the editor of `second` to be visible, since the bookmark commands go by its caret.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const CodeTextView *view = EditorSession::in(*second, workspace().activeGroupID())->textView();
            return view && view->isVisible();
        },
        2000));
    choose(QStringLiteral("Search/Line Bookmarks/Toggle Line Bookmark"));
    // The caret of a freshly opened file is on the first line, and lines are counted from 1.
    EXPECT_EQ(second->bookmarkedLines(), QList<qint64>{1});
    choose(QStringLiteral("Search/Line Bookmarks/Clear All Line Bookmarks"));
    EXPECT_TRUE(second->bookmarkedLines().isEmpty());

    choose(QStringLiteral("File/Close"));
    // `second` is only safe to use before the close; the comparison uses the surviving pointer
    // alone.
    EXPECT_EQ(workspace().documents(), QList<EditorDocument *>{first});
}

} // namespace
