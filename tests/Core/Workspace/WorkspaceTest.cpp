/*
 * Checks the state one window's workspace keeps: settings keys, title, panes and panels, alerts,
 * backup timing, the symbol list and search results. The tests build workspaces over the fixture's
 * bookmark store and library, put documents into the first pane by rewriting the document and
 * group lists, and read the state back. Timing and background work are driven by hand through a
 * replaced clock, a debounce fired directly, and a runner that holds jobs or runs them at once.
 * The symbol extractor is set on the class and not on a workspace, so the tests that set one clear
 * it when they finish.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/WindowSession.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Core/Workspace/Workspace.h"

#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "WorkspaceTestParts.h"
#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Stands in for the user: it keeps each alert for comparison and answers at once with index 0, the
// first button, so no test blocks on a dialog.
class RecordingPresenter : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        shown << alert;
        return 0;
    }
    QList<Alert> shown;
};

class WorkspaceTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the store made next takes the standard
        // settings, which must be the isolated ones by then.
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
    }

    // The returned workspace is a local of the test body, so it is destroyed before the fixture's
    // store and library that it was given. The default scope is the main window's; a test that
    // needs a second window passes its own.
    std::unique_ptr<Workspace> make(const WindowScope &scope = WindowScope::main())
    {
        return makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")), scope);
    }

    // A document shown as the only tab of the workspace's first pane.
    EditorDocument *show(Workspace &workspace, const QString &text)
    {
        // The document is added to the workspace's list before a group mentions it, since groups
        // refer to documents by ID alone. The ID is appended to the pane, so a second call leaves
        // two tabs with the newer one selected.
        auto *document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        document->textStorage().setString(text);
        workspace.setDocuments(workspace.documents() + QList<EditorDocument *>{document});
        // This is a copy; the tab and the selection take effect when setGroups gets it back.
        QList<EditorGroup> groups = workspace.groups();
        groups.first().documentIDs << document->id();
        groups.first().selectedID = document->id();
        workspace.setGroups(groups);
        return document;
    }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
};

// The main window uses the bare keys and other windows add a dot and their ID, which keeps their
// saved state apart. The comparison is case-sensitive: "main" gives no suffix, while "Main" gives
// ".Main". Each part that saves something must use the same suffix, so the workspace, its folders
// and its chrome are all checked.
TEST_F(WorkspaceTest, SessionKeysCarryTheWindowSuffix)
{
    const struct {
        const char *id;
        const char *suffix;
    } rows[] = {{"main", ""}, {"Main", ".Main"}, {"0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6", ".0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6"}};
    for (const auto &row : rows) {
        const auto workspace = make(WindowScope{QString::fromLatin1(row.id)});
        const QString suffix = QString::fromLatin1(row.suffix);
        EXPECT_EQ(workspace->sessionKey(), QStringLiteral("openDocumentPaths") + suffix);
        EXPECT_EQ(workspace->manifestKey(), QStringLiteral("sessionManifest") + suffix);
        EXPECT_EQ(workspace->folders().workspaceFolderKey(), QStringLiteral("workspaceFolderPath") + suffix);
        EXPECT_EQ(workspace->folders().workspaceFileKey(), QStringLiteral("workspaceFilePath") + suffix);
        EXPECT_EQ(workspace->layoutKey(), QStringLiteral("editorLayout") + suffix);
        EXPECT_EQ(workspace->chrome().suffix(), suffix);
    }
}

TEST_F(WorkspaceTest, ANewWorkspaceHasOneEmptyActivePane)
{
    const auto workspace = make();
    ASSERT_EQ(workspace->groups().size(), 1);
    EXPECT_EQ(workspace->activeGroupID(), workspace->groups().first().id);
    EXPECT_TRUE(workspace->groups().first().documentIDs.isEmpty());
    EXPECT_EQ(workspace->layout(), SplitLayout::single);
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::documents());
    EXPECT_EQ(workspace->rightPanel(), std::nullopt);
    EXPECT_EQ(workspace->agentState(), ClaudeConversation::State::stopped());
    // Read after agentState, so neither making a workspace nor asking for the agent's state may
    // load the agent.
    EXPECT_FALSE(workspace->didLoadAgent());
    EXPECT_EQ(workspace->activeDocument(), nullptr);
}

// The workspace name wins, even with no folders. Without one, several folders are counted, a
// single folder gives its own name, and no folder gives the application's name. An empty folder
// name counts as none, so "/a/b" with an empty name is titled "b".
TEST_F(WorkspaceTest, WindowTitle)
{
    const auto folder = [](const char *path, std::optional<QString> name = std::nullopt) {
        return WorkspaceFolder{QUrl::fromLocalFile(QString::fromLatin1(path)), name};
    };
    const struct {
        std::optional<QString> name;
        QList<WorkspaceFolder> folders;
        const char *title;
    } rows[] = {
        {QStringLiteral("Site"), {folder("/a"), folder("/b")}, "Site"},
        {QStringLiteral("Site"), {}, "Site"},
        {std::nullopt, {folder("/a"), folder("/b")}, "2 Folders"},
        {std::nullopt, {}, "Halvenor"},
        {std::nullopt, {folder("/a/b", QString())}, "b"},
        {std::nullopt, {folder("/a/b", QStringLiteral("Web"))}, "Web"},
    };
    const auto workspace = make();
    for (const auto &row : rows) {
        // One workspace serves all rows, so each row sets both values, and an absent name must
        // clear the one left by the row before.
        workspace->folders().setWorkspaceName(row.name);
        workspace->folders().setWorkspaceFolders(row.folders);
        EXPECT_EQ(workspace->folders().windowTitle(), QString::fromLatin1(row.title));
    }
}

// Kinds that carry a value write it after a colon, as in "cli:codex", which keeps two agents or
// two plugin panels apart.
TEST_F(WorkspaceTest, SidebarPanelIds)
{
    const struct {
        SidebarPanel panel;
        const char *id;
    } rows[] = {
        {SidebarPanel::files(), "files"},         {SidebarPanel::documents(), "documents"},
        {SidebarPanel::bookmarks(), "bookmarks"}, {SidebarPanel::symbols(), "symbols"},
        {SidebarPanel::results(), "results"},     {SidebarPanel::agent(), "agent"},
        {SidebarPanel::cli(CommandLineAgent::claude), "cli:claude"},
        {SidebarPanel::cli(CommandLineAgent::codex), "cli:codex"},
        {SidebarPanel::plugin(QStringLiteral("org.x/outline")), "plugin:org.x/outline"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.panel.id(), QString::fromLatin1(row.id));
    // Equality must look at the plugin's value too, not just at the kind of panel.
    EXPECT_NE(SidebarPanel::plugin(QStringLiteral("a/b")), SidebarPanel::plugin(QStringLiteral("a/c")));
}

// Both workspaces get the same bookmark store and library, so this is about what each one holds
// itself. The first is changed, then the second must still show its starting values and own
// separate helper objects.
TEST_F(WorkspaceTest, TwoWorkspacesSideBySideShareNoState)
{
    const auto first = make();
    const auto second = make(WindowScope::unique());
    show(*first, QStringLiteral("one"));
    first->setSidebarPanel(SidebarPanel::files());
    first->folders().setWorkspaceName(QStringLiteral("Site"));
    first->chrome().setShowSidebar(true);
    first->chrome().setSidebarWidth(400);

    EXPECT_TRUE(second->documents().isEmpty());
    EXPECT_EQ(second->activeDocument(), nullptr);
    EXPECT_NE(second->groups().first().id, first->groups().first().id);
    EXPECT_EQ(second->sidebarPanel(), SidebarPanel::documents());
    EXPECT_EQ(second->folders().windowTitle(), QStringLiteral("Halvenor"));
    EXPECT_FALSE(second->chrome().showSidebar());
    EXPECT_NE(&second->find(), &first->find());
    EXPECT_NE(&second->terminals(), &first->terminals());
    EXPECT_NE(&second->plugins(), &first->plugins());
    EXPECT_NE(&second->session().snapshots(), &first->session().snapshots());
}

// An error is a warning with one button. Without a presenter, ask must still return an answer:
// here 1, the index of "Cancel", so "Move to Trash" is not chosen on the user's behalf.
TEST_F(WorkspaceTest, ErrorsGoToThePresenterAsAWarningWithOk)
{
    const auto workspace = make();
    RecordingPresenter presenter;
    workspace->setAlertPresenter(&presenter);
    workspace->presentError(QStringLiteral("Could not save."));
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown.first(),
              (Alert{Alert::Style::warning, QStringLiteral("Could not save."), {}, {QStringLiteral("OK")}}));
    // The presenter is declared after the workspace and so destroyed before it; clearing the
    // pointer here also keeps the workspace from holding it by then.
    workspace->setAlertPresenter(nullptr);
    EXPECT_EQ(workspace->ask(Alert{Alert::Style::warning, QStringLiteral("Delete?"), {},
                                   {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}}),
              1)
        << "with nobody to ask, the cancelling button";
}

TEST_F(WorkspaceTest, EveryEditIsBackedUpWithinASecondPauseOrNot)
{
    // A simulated clock in milliseconds, with due as the single timer's next firing time, or -1
    // when none is set. No real time passes.
    qint64 now = 0;
    qint64 due = -1;
    QList<qint64> backups;
    TextChangeDebounce debounce(WindowSession::backupQuietMs, WindowSession::backupMaxWaitMs, [&] { backups << now; });
    // The debounce reads this clock and asks for a delay relative to it; a negative delay cancels
    // the timer.
    debounce.replaceTime([&] { return now; }, [&](qint64 delay) { due = delay < 0 ? -1 : now + delay; });
    const auto advanceTo = [&](qint64 time) {
        // Fires whatever falls due on the way, setting the clock to the due time first so that
        // backups records when the pass ran. A loop is needed because firing may set the timer
        // again.
        while (due >= 0 && due <= time) {
            now = due;
            // Cleared before firing: clearing it afterwards would wipe out a timer set by the call
            // itself.
            due = -1;
            debounce.fire();
        }
        now = time;
    };
    // Typing that never pauses (a key every 300 ms), then a pause, then a lone key.
    QList<qint64> edits;
    // Gives 34 keys from 0 to 9900 ms. The gaps are too short for a plain wait-for-quiet timer of
    // a second, which would put off the first backup until the typing ends.
    for (qint64 edit = 0; edit <= 10000; edit += 300)
        edits << edit;
    edits << 20000;
    for (const qint64 edit : std::as_const(edits)) {
        advanceTo(edit);
        debounce.poke();
    }
    // Runs well past the last key, so its pass has time to happen before the results are checked.
    advanceTo(30000);
    for (const qint64 edit : std::as_const(edits)) {
        const bool covered = std::any_of(backups.cbegin(), backups.cend(), [edit](qint64 pass) {
            // A pass before the edit can't contain it, so for the key at 300 ms one is needed
            // between 300 and 1300.
            return pass >= edit && pass <= edit + 1000;
        });
        EXPECT_TRUE(covered) << "the edit at " << edit << " ms waited over a second";
    }
    EXPECT_LE(backups.size(), 12) << "one pass a second at most, however fast the keys come";
    // The lone key at 20000 ms is backed up a full second later, and nothing runs after that.
    EXPECT_EQ(backups.last(), 21000);
}

// The signal is sent by hand through the shared hub, not by the workspace's own code, so the
// session must be listening there. Merely showing a document must not start a pass, hence the
// check before it.
TEST_F(WorkspaceTest, TextChangesOfAnyWindowStartTheBackupPass)
{
    const auto workspace = make();
    EditorDocument *document = show(*workspace, QStringLiteral("x"));
    EXPECT_FALSE(workspace->session().backupDebounce().isPending());
    emit NotificationHub::shared().documentTextChanged(document);
    EXPECT_TRUE(workspace->session().backupDebounce().isPending());
}

// Extraction runs apart from the request, so a result can arrive after the active document has
// changed. The test holds the jobs back and runs them in a chosen order; a result counts only if
// its document is still the one shown.
TEST_F(WorkspaceTest, StaleSymbolResultsAreDropped)
{
    // The whole text becomes the symbol's name, so "a" or "b" in the list tells which document a
    // result came from.
    SymbolRefresh::setExtractor([](QStringView text, const LanguageDefinition &) {
        return QList<DocumentSymbol>{DocumentSymbol{QUuid::createUuid(), text.toString(), QStringLiteral("func"), 1, 0}};
    });
    const auto workspace = make();
    QList<std::function<void()>> runs;
    // Jobs are kept instead of run, which lets the test decide when each one finishes.
    workspace->symbols().setRunner([&](std::function<void()> job) { runs << std::move(job); });
    const auto names = [&] {
        // Lets results handed back through the event loop arrive before the list is read. Without
        // it a stale result could still be queued and go unnoticed.
        QCoreApplication::processEvents();
        QStringList found;
        for (const DocumentSymbol &symbol : workspace->symbols().list())
            found << symbol.name;
        return found;
    };

    EditorDocument *a = show(*workspace, QStringLiteral("a"));
    workspace->symbols().refresh();
    EditorDocument *b = show(*workspace, QStringLiteral("b"));
    workspace->symbols().refresh();
    ASSERT_EQ(runs.size(), 2);
    runs[1]();
    runs[0](); // A's slow run finishes last
    EXPECT_EQ(names(), QStringList{QStringLiteral("b")});

    // A's run finishes after B became active, even with no newer run: still dropped.
    QList<EditorGroup> groups = workspace->groups();
    groups.first().selectedID = a->id();
    workspace->setGroups(groups);
    workspace->symbols().refresh();
    groups.first().selectedID = b->id();
    workspace->setGroups(groups);
    // The last job was queued while A was selected, so it carries A's text although B is active
    // now.
    runs.last()();
    EXPECT_EQ(names(), QStringList{QStringLiteral("b")});

    // No active document: emptied at once, and a run still out is dropped.
    workspace->symbols().refresh();
    workspace->setGroups({EditorGroup{workspace->activeGroupID(), {}, std::nullopt, {}}});
    const qsizetype before = runs.size();
    workspace->symbols().refresh();
    EXPECT_EQ(runs.size(), before);
    // Read directly, without running the event loop, so the list must be emptied inside refresh
    // itself.
    EXPECT_TRUE(workspace->symbols().list().isEmpty());
    runs.last()();
    EXPECT_TRUE(names().isEmpty());
    SymbolRefresh::setExtractor({});
}

// Symbols are made from the first textLimit characters and the language, so a pass after an edit
// may skip extraction when neither changed. The extraction count shows whether work was done,
// which the name alone can't: an edit at the end of the part read leaves the name as it was.
TEST_F(WorkspaceTest, TypingPastWhatTheExtractionReadsLeavesTheSymbolsAsTheyAre)
{
    int extractions = 0;
    SymbolRefresh::setExtractor([&extractions](QStringView text, const LanguageDefinition &language) {
        ++extractions;
        // The name joins the first three characters and the language ID, as in "aaanormal", so a
        // change to either shows in the list.
        return QList<DocumentSymbol>{
            DocumentSymbol{QUuid::createUuid(), text.left(3).toString() + language.id, QStringLiteral("func"), 1, 0}};
    });
    const auto workspace = make();
    // Jobs run at once here, so the count is up to date as soon as a refresh returns.
    workspace->symbols().setRunner([](std::function<void()> job) { job(); });
    TextChangeDebounce *afterEdits = nullptr;
    // The debounce wanted is found by exclusion: among the workspace's child debounces, it is the
    // one that isn't the backup's. Another such child would make this choice ambiguous.
    for (TextChangeDebounce *debounce : workspace->findChildren<TextChangeDebounce *>())
        if (debounce != &workspace->session().backupDebounce())
            afterEdits = debounce;
    ASSERT_TRUE(afterEdits);
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return workspace->symbols().list().isEmpty() ? QString() : workspace->symbols().list().first().name;
    };
    // Ten characters longer than the part read, which leaves room to type beyond it.
    EditorDocument *document = show(*workspace, QString(SymbolRefresh::textLimit + 10, 'a'));
    TextStorage &text = document->textStorage();
    workspace->symbols().refresh();
    EXPECT_EQ(shown(), QStringLiteral("aaanormal"));
    EXPECT_EQ(extractions, 1);

    // The rows run in order on the same document, and the counts are running totals, so a row
    // can't be moved or dropped without changing those after it.
    const struct {
        const char *step;
        std::function<void()> change;
        QString name;
        int extractions;
    } rows[] = {
        {"nothing changed", [] {}, QStringLiteral("aaanormal"), 1},
        {"typed past the part read", [&] { ASSERT_TRUE(text.replaceCharacters({SymbolRefresh::textLimit + 5, 0}, QStringLiteral("x"))); },
         QStringLiteral("aaanormal"), 1},
        {"typed at the start", [&] { ASSERT_TRUE(text.replaceCharacters({0, 0}, QStringLiteral("b"))); }, QStringLiteral("baanormal"), 2},
        {"typed where the part read ends", [&] { ASSERT_TRUE(text.replaceCharacters({SymbolRefresh::textLimit - 1, 1}, QStringLiteral("c"))); },
         QStringLiteral("baanormal"), 3},
        {"another language",
         [&] {
             LanguageDefinition python = document->language();
             python.id = QStringLiteral("python");
             document->setLanguage(python);
         },
         QStringLiteral("baapython"), 4},
        {"another document shown in between",
         [&] {
             show(*workspace, QStringLiteral("other"));
             workspace->symbols().refresh();
             QList<EditorGroup> groups = workspace->groups();
             groups.first().selectedID = document->id();
             workspace->setGroups(groups);
         },
         QStringLiteral("baapython"), 6},
    };
    for (const auto &row : rows) {
        row.change();
        // Runs the pass that follows edits straight away instead of waiting for its timer.
        afterEdits->fire();
        EXPECT_EQ(shown(), row.name) << row.step;
        EXPECT_EQ(extractions, row.extractions) << row.step;
    }

    // A direct refresh extracts even though nothing changed; the skipping belongs to the pass
    // after edits.
    workspace->symbols().refresh();
    EXPECT_EQ(shown(), QStringLiteral("baapython"));
    EXPECT_EQ(extractions, 7) << "asked for, the list is made again";
    SymbolRefresh::setExtractor({});
}

// Unticked hits are kept by ID, so setting results that still hold the hit keeps it unticked,
// while an empty result list clears the set.
TEST_F(WorkspaceTest, EmptyingTheSearchResultsForgetsTheUntickedOnes)
{
    const auto workspace = make();
    const FileSearchHit hit{QUuid::createUuid(), QStringLiteral("/a"), 1, QStringLiteral("x"), {}, {}};
    workspace->findInFiles().setHits({hit});
    workspace->findInFiles().setUncheckedHits({hit.id});
    workspace->findInFiles().setHits({hit});
    EXPECT_EQ(workspace->findInFiles().uncheckedHits(), QSet<QUuid>{hit.id});
    workspace->findInFiles().setHits({});
    EXPECT_TRUE(workspace->findInFiles().uncheckedHits().isEmpty());
}

// An ID that matches nothing must not leave the workspace without a target: an unknown selection
// gives the pane's first tab, and an unknown active group gives index 0.
TEST_F(WorkspaceTest, ActiveDocumentFallsBackToThePanesFirstOpenDocument)
{
    const auto workspace = make();
    EditorDocument *first = show(*workspace, QStringLiteral("1"));
    show(*workspace, QStringLiteral("2"));
    QList<EditorGroup> groups = workspace->groups();
    groups.first().selectedID = QUuid::createUuid();
    workspace->setGroups(groups);
    EXPECT_EQ(workspace->activeDocument(), first);
    workspace->setActiveGroupID(QUuid::createUuid());
    EXPECT_EQ(workspace->activeGroupIndex(), 0);
}

} // namespace
