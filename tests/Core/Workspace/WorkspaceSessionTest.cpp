/*
 * Checks how an editor window's session is stored and brought back: text goes to backup files, a
 * manifest in the settings names the buffers and panes, and plain path lists serve where no usable
 * manifest exists. The usual course is that launch() makes a registry, makeWorkspace() makes a
 * window, and restoreSession(), or hasSettledSession set by hand, readies it for storing. Helpers
 * then add documents, and backUpSession() with settle(), or persistSession(), writes the state
 * out. Results are read from the backups folder, from the settings, or from a window of a further
 * launch. Windows made by one fixture share its settings, backups folder, bookmark store and, when
 * they come from launch(), its clock.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionManifest.h"
#include "Core/Session/SessionRecordJson.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/SnapshotWriterGate.h"
#include "Core/Session/WindowSession.h"
#include "Core/Settings/AppSettings.h"
#include "Core/TextFiles/LineEnding.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"

#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Holds what has to outlive a window: the bookmark store, the bookmark library and the clock.
// Windows get the first two by reference and the clock through a lambda over `this`, so a window
// must not be used after the fixture has been torn down.
class WorkspaceSessionTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Some tests switch session keeping off in the shared settings. The reset here and the one
        // in TearDown keep that choice from reaching the next test.
        AppSettings::resetSharedForTesting();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
    }
    void TearDown() override
    {
        // The registry goes before the bookmark store because its factory dereferences `bookmarks`
        // for the windows it makes. The windows held by a test body are gone by now, as its locals
        // end before TearDown runs.
        registry.reset();
        bookmarks.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    UserDefaults &defaults() { return UserDefaults::standard(); }
    QString backups() const { return pathFor(QStringLiteral("backups")); }

    // A launch: a registry over the stored window list whose windows back up into the test's
    // folder, on the test's clock.
    WorkspaceRegistry &launch()
    {
        // The factory captures `this`, so it reads the fixture's members when a window is made,
        // not when the registry is. The inner lambda returns `now` at the moment it is asked,
        // which is why moving `now` forward also ages the backups of windows that already exist.
        // The reference returned below is good until the next launch() or registry.reset().
        registry = std::make_unique<WorkspaceRegistry>(defaults(), [this](const WindowScope &scope) {
            return std::make_shared<Workspace>(defaults(), std::nullopt,
                                               std::make_unique<SessionSnapshotStore>(backups(), [this] { return now; }),
                                               *bookmarks, library, scope);
        });
        return *registry;
    }

    // A new untitled document, or the document of `path`, shown as the last tab of pane `pane`.
    EditorDocument *add(Workspace &workspace, std::unique_ptr<EditorDocument> document, qsizetype pane = 0)
    {
        // The unique_ptr gives up the document here, since the workspace's list takes plain
        // pointers. From now on the returned pointer is just a handle for the test and must not be
        // deleted by it.
        EditorDocument *added = document.release();
        // The document joins the window's list before a pane names its id, so there is no moment
        // at which a tab refers to a document the window does not have.
        workspace.setDocuments(workspace.documents() + QList<EditorDocument *>{added});
        // This is a copy, so nothing changes in the window until setGroups() writes it back. Pane
        // `pane` must exist already: a test that wants pane 1 or higher sets the groups or the
        // layout first.
        QList<EditorGroup> groups = workspace.groups();
        groups[pane].documentIDs << added->id();
        groups[pane].selectedID = added->id();
        workspace.setGroups(groups);
        return added;
    }
    EditorDocument *untitled(Workspace &workspace, const QString &text, qint64 number = 1, qsizetype pane = 0)
    {
        auto document = std::make_unique<EditorDocument>(QUuid::createUuid(), number, std::nullopt, DocumentOrigin::editable());
        document->textStorage().setString(text);
        // The text was put straight into the storage, so the dirty state is worked out again
        // before the document enters the window. Non-empty untitled text counts as unsaved, empty
        // text does not.
        document->refreshDirtyState();
        return add(workspace, std::move(document), pane);
    }
    EditorDocument *file(Workspace &workspace, const QString &name, const QByteArray &content, qsizetype pane = 0)
    {
        const QString path = pathFor(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so
        // does not compile in a function that returns a pointer.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        // Closing flushes the buffered bytes. Without it the open() below could read a file that
        // is still empty or cut short.
        out.close();
        return add(workspace, EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid()).value(), pane);
    }
    static void type(EditorDocument &document, const QString &text)
    {
        // A range of length 0 at the end of the text is a pure insertion. For "int x;\n", which
        // has 7 characters, the range is {7, 0} and nothing is replaced. The file on disk keeps
        // its old content, so the document becomes dirty.
        document.textStorage().replaceCharacters({document.textStorage().length(), 0}, text).value();
        document.refreshDirtyState();
    }

    // Lets every queued backup reach the disk, then the manifests waiting behind them.
    void settle(Workspace &workspace)
    {
        // The order matters. The wait blocks until the backups are written, and the event loop
        // then delivers what was queued behind them, which is where the manifest gets stored.
        // Processing events first could find nothing to deliver and leave the manifest out.
        workspace.session().snapshots().waitForWrites();
        QCoreApplication::processEvents();
    }
    std::optional<SessionManifest> storedManifest(const Workspace &workspace)
    {
        // An absent manifest gives nullopt, which tests compare against. Data that is present but
        // cannot be read is not reported as absent: value() fails on it instead.
        const auto data = defaults().dataForKey(workspace.manifestKey());
        if (!data)
            return std::nullopt;
        return SessionManifest::fromData(*data).value();
    }
    // A live backup lies at backups/<id>.txt, a retired one at backups/Superseded/<id>.txt. The
    // name comes from the document's id alone, so it does not depend on the document having a path
    // or a title.
    QString backupFile(const EditorDocument &document, const QString &extension = QStringLiteral("txt"), bool retired = false) const
    {
        return backups() + (retired ? QStringLiteral("/Superseded/") : QStringLiteral("/"))
               + SessionRecordJson::identifierText(document.id()) + QLatin1Char('.') + extension;
    }

    // What a window shows, in a form two runs can be compared by: per pane its tabs (name,
    // text, file, dirty) and selected tab, then the layout, the active pane and the folders.
    static std::string shown(Workspace &window)
    {
        // Bookmarks enter this form by their number, not their lines, and document ids are left
        // out. A test that cares about either has to check it separately.
        QStringList lines;
        for (const EditorGroup &group : window.groups()) {
            QStringList tabs;
            // The first seven values go in through one arg() call, so a marker inside one of them
            // is not expanded by the others. The bookmark count follows in a second call, which
            // fills the lowest marker left, normally %8. Document texts used with this function
            // must therefore not contain something like "%1" themselves.
            for (EditorDocument *document : window.documents(group))
                tabs << QStringLiteral("%1%2 \"%3\"%4%5 %6 %7 %8")
                            .arg(document->displayName(), document->isDirty() ? QStringLiteral("*") : QString(),
                                 document->textStorage().string(), document->url() ? QStringLiteral(" file") : QString(),
                                 group.selectedID == document->id() ? QStringLiteral(" selected") : QString(),
                                 document->encoding().id, LineEndings::rawValue(document->lineEnding()))
                            .arg(QString::number(document->bookmarkedLines().size()));
            // A pane without tabs still adds an empty line, so two windows that differ just in
            // their number of empty panes do not compare equal.
            lines << tabs.join(QStringLiteral(" | "));
        }
        lines << SplitLayouts::rawValue(window.layout()) << QString::number(window.activeGroupIndex());
        for (const WorkspaceFolder &folder : window.folders().workspaceFolders())
            lines << folder.url.toLocalFile();
        lines << window.folders().workspaceName().value_or(QStringLiteral("no workspace name"));
        return lines.join(u'\n').toStdString();
    }
    // Per pane, the texts of its tabs, the selected one starred: "a,b*|c*".
    static QString tabTexts(Workspace &window)
    {
        QStringList panes;
        for (const EditorGroup &group : window.groups()) {
            QStringList tabs;
            for (EditorDocument *document : window.documents(group))
                tabs << document->textStorage().string() + (group.selectedID == document->id() ? QStringLiteral("*") : QString());
            panes << tabs.join(u',');
        }
        return panes.join(u'|');
    }
    // The window's documents in a pane of its own, given as (pane, document) pairs.
    void place(Workspace &window, qsizetype pane, EditorDocument *document)
    {
        window.insert(document->id(), pane, std::nullopt);
    }
    // Quits (or, without `quitting`, dies after the last backup pass) and starts again: every
    // window of the run comes back in a fresh registry, in the order they were opened.
    QList<std::shared_ptr<Workspace>> restart(QList<std::shared_ptr<Workspace>> windows, bool quitting)
    {
        for (const auto &window : std::as_const(windows)) {
            // Quitting goes through persistSession(), which also writes the layout and the path
            // lists. The other branch merely lets work already queued finish, so whatever no
            // backup pass has picked up is lost, as it would be in a crash.
            if (quitting)
                window->persistSession();
            else
                settle(*window);
        }
        // This drops the references of this by-value list. A caller that still holds its own
        // pointers keeps the old windows alive beside the restored ones, so the old registry is
        // given up explicitly before the new one is made.
        windows.clear();
        registry.reset();
        WorkspaceRegistry &next = launch();
        QList<std::shared_ptr<Workspace>> restored;
        // As the windows do: reading starts when a window is made, the restore comes later.
        while (!next.unclaimedScopes().isEmpty()) {
            // makeWorkspace() claims one of the unclaimed scopes, and that is what ends the loop.
            // The scopes come in the order of the stored window list, so restored[0] answers to
            // the first window of the last run.
            restored << next.makeWorkspace();
            restored.last()->beginSessionReads();
        }
        for (const auto &window : std::as_const(restored))
            window->restoreSession();
        return restored;
    }
    // Writes the keys without a suffix, which belong to the main window, and relies on the first
    // window of a launch taking that scope. The stored layout is what the manifest's panes then
    // have to fit into.
    std::shared_ptr<Workspace> restoredWith(const SessionManifest &manifest, SplitLayout layout = SplitLayout::single)
    {
        defaults().set(manifest.toData(), QStringLiteral("sessionManifest"));
        defaults().setString(SplitLayouts::rawValue(layout), QStringLiteral("editorLayout"));
        auto window = launch().makeWorkspace();
        window->restoreSession();
        return window;
    }
    // Makes both halves of a stored untitled buffer, the backup file and its manifest record,
    // under the same id. The id is the sole link between them, so a test that changes it
    // afterwards gets a record without text. The wait ensures the file is there before a window
    // tries to read it. The record says unsaved text even for an empty string, as a real pass does
    // for untitled buffers.
    BufferSnapshot untitledBuffer(const QString &text, qint64 number = 1)
    {
        const QUuid id = QUuid::createUuid();
        SessionSnapshotStore(backups()).write(text, 1, id);
        SessionSnapshotStore(backups()).waitForWrites();
        return BufferSnapshot{id, std::nullopt, std::nullopt, number, true, QStringLiteral("plain"), QStringLiteral("utf8"),
                              QStringLiteral("lf"), {}};
    }

    // A fixed start, so ages come out the same in each run. Stores made by launch() read it again
    // on demand; stores made without a clock argument do not follow it.
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // Made over this test's settings, once SetUp has pointed them at its folder.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    // Null until the first launch(). A further launch() replaces it, but windows already handed
    // out live on through their shared pointers.
    std::unique_ptr<WorkspaceRegistry> registry;
};

TEST_F(WorkspaceSessionTest, TheManifestWaitsForTheBackupsItNames)
{
    const auto window = launch().makeWorkspace();
    // Set by hand in place of restoreSession(). Without it the pass below would leave the manifest
    // alone for a different reason, and the first half of the test would prove nothing.
    window->hasSettledSession = true;
    EditorDocument *draft = untitled(*window, QStringLiteral("draft"));

    // Holds the backup writer back, which freezes the moment between asking for a backup and
    // having it on disk.
    SnapshotWriterGate gate(pathFor(QStringLiteral("gate")));
    window->backUpSession();
    // Gives a manifest stored too early the chance to arrive. Without this the check for its
    // absence would pass merely because the event loop had not run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(backupFile(*draft)));
    EXPECT_EQ(storedManifest(*window), std::nullopt) << "stored before its backup is on disk";

    gate.open();
    settle(*window);
    EXPECT_TRUE(QFileInfo::exists(backupFile(*draft)));
    ASSERT_TRUE(storedManifest(*window));
    EXPECT_EQ(storedManifest(*window)->buffers.size(), 1);
}

TEST_F(WorkspaceSessionTest, TheManifestListsEveryEditableBufferAndBacksUpOnlyUnsavedOnes)
{
    const auto window = launch().makeWorkspace();
    window->hasSettledSession = true;
    EditorDocument *clean = file(*window, QStringLiteral("clean.txt"), "clean\n");
    EditorDocument *dirty = file(*window, QStringLiteral("dirty.c"), "int x;\n");
    type(*dirty, QStringLiteral("int y;\n"));
    // Empty and clean, yet it must be backed up and recorded as unsaved, because an untitled
    // buffer has no file to come back from. The number 4, the custom name and the bookmark show
    // that these travel in the manifest record.
    EditorDocument *empty = untitled(*window, QString(), 4);
    empty->setCustomName(QStringLiteral("Notes"));
    empty->setBookmarkedLines({1});
    auto virtualDocument = std::make_unique<EditorDocument>(QUuid::createUuid(), 0, std::nullopt,
                                                            DocumentOrigin::makeVirtual(VirtualSource{}));
    // add() selects what it adds, so this virtual document ends up as the selected tab. It is left
    // out of the manifest, which gives three buffers for four documents and a pane selection of
    // nullopt.
    EditorDocument *plugin = add(*window, std::move(virtualDocument));

    window->backUpSession();
    settle(*window);
    EXPECT_FALSE(QFileInfo::exists(backupFile(*clean)));
    EXPECT_TRUE(QFileInfo::exists(backupFile(*dirty)));
    EXPECT_TRUE(QFileInfo::exists(backupFile(*empty))) << "an untitled buffer is backed up even when empty";
    EXPECT_FALSE(QFileInfo::exists(backupFile(*plugin)));

    const auto manifest = storedManifest(*window);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, 1);
    ASSERT_EQ(manifest->buffers.size(), 3);
    EXPECT_EQ(manifest->buffers[0].path, clean->url()->toLocalFile());
    EXPECT_FALSE(manifest->buffers[0].hasUnsavedText);
    EXPECT_TRUE(manifest->buffers[1].hasUnsavedText);
    EXPECT_EQ(manifest->buffers[1].languageID, dirty->language().id);
    EXPECT_EQ(manifest->buffers[2], (BufferSnapshot{empty->id(), std::nullopt, QStringLiteral("Notes"), 4, true,
                                                    empty->language().id, QStringLiteral("utf8"), QStringLiteral("lf"), {1}}));
    // The pane keeps its tab order with the virtual document simply skipped, so no id appears here
    // that has no record among the buffers.
    EXPECT_EQ(manifest->panes, (QList<QList<QUuid>>{{clean->id(), dirty->id(), empty->id()}}));
    EXPECT_EQ(manifest->selection, (QList<std::optional<QUuid>>{std::nullopt})) << "the plug-in's buffer is selected";
}

TEST_F(WorkspaceSessionTest, NothingIsBackedUpWhileSessionsAreNotKept)
{
    AppSettings::shared().setRestoreSession(false);
    const auto window = launch().makeWorkspace();
    // The window is settled on purpose, so that the setting is the one thing left that can hold
    // the backup and the manifest back.
    window->hasSettledSession = true;
    EditorDocument *draft = untitled(*window, QStringLiteral("draft"));
    window->backUpSession();
    settle(*window);
    EXPECT_FALSE(QFileInfo::exists(backupFile(*draft)));
    EXPECT_EQ(storedManifest(*window), std::nullopt);
}

TEST_F(WorkspaceSessionTest, AWindowStillToRestoreLeavesItsManifestAlone)
{
    // Two empty panes with the second one active. A fresh window has a single pane, so whatever it
    // writes for its own empty session differs from these bytes, and the comparison at the end can
    // tell the two apart.
    const QByteArray stored = SessionManifest{1, {}, {{}, {}}, {std::nullopt, std::nullopt}, 1}.toData();
    defaults().set(stored, QStringLiteral("sessionManifest"));
    const auto window = launch().makeWorkspace();
    window->backUpSession();
    settle(*window);
    EXPECT_EQ(defaults().dataForKey(window->manifestKey()), stored);

    window->hasSettledSession = true;
    window->backUpSession();
    settle(*window);
    EXPECT_NE(defaults().dataForKey(window->manifestKey()), stored) << "a settled window's empty session stands";
}

TEST_F(WorkspaceSessionTest, SharedStoresArePrunedOnlyOnceEveryWindowHasSettled)
{
    const QString otherScope = QStringLiteral("0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6");
    // Two windows are listed as open in the last run. The folder of backups and the bookmark store
    // are common to both, so while one window is missing, an entry nobody claims may still belong
    // to it.
    defaults().set(QStringList{QStringLiteral("main"), otherScope}, WorkspaceRegistry::openWindowScopesKey);
    WorkspaceRegistry &windows = launch();
    // A buffer of the last run that no window has brought back yet.
    SessionSnapshotStore(backups()).write(QStringLiteral("still to come"), 1, QUuid::createUuid());
    // The file has to exist when it is remembered and is removed right after. isReachable() is
    // still expected to be true further down, so it answers from the remembered entry, and a later
    // false means that the entry was pruned.
    const QString kept = pathFor(QStringLiteral("kept.txt"));
    QFile(kept).open(QIODevice::WriteOnly);
    bookmarks->remember(QUrl::fromLocalFile(kept));
    QFile::remove(kept);

    const auto first = windows.makeWorkspace();
    first->restoreSession();
    untitled(*first, QStringLiteral("typed"));
    first->backUpSession();
    first->persistSession();
    settle(*first);
    // Counts the .txt files directly in the folder; those moved into Superseded are not included.
    // Here it finds 2: the text typed in the first window and the buffer that no window has
    // claimed.
    const auto count = [&] { return QDir(backups()).entryList({QStringLiteral("*.txt")}, QDir::Files).size(); };
    EXPECT_EQ(count(), 2) << "a window of the last run is still to be reopened";
    EXPECT_TRUE(bookmarks->isReachable(kept)) << "kept while a window is still to come";

    // Made but not restored. Its scope is claimed now, yet what its manifest names has not been
    // brought back, so claiming alone must not allow pruning.
    const auto second = windows.makeWorkspace();
    first->backUpSession();
    settle(*first);
    EXPECT_EQ(count(), 2) << "the second window has not settled";

    // Now both windows have settled. The next passes of the first window do the pruning: the
    // unclaimed backup leaves the folder, 2 becomes 1, and the bookmark goes too.
    second->restoreSession();
    first->backUpSession();
    first->persistSession();
    settle(*first);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(bookmarks->isReachable(kept)) << "nothing in use names it";
}

TEST_F(WorkspaceSessionTest, RetiredBackupsOfAClosedWindowGoFourteenDaysLater)
{
    WorkspaceRegistry &windows = launch();
    const auto staying = windows.makeWorkspace();
    std::shared_ptr<Workspace> closing = windows.makeWorkspace();
    // Both windows are restored first, since a window that has not settled would hold back the
    // clearing of shared backups and nothing would be retired.
    staying->restoreSession();
    closing->restoreSession();
    EditorDocument *kept = untitled(*staying, QStringLiteral("kept"));
    EditorDocument *lost = untitled(*closing, QStringLiteral("closed with its window"));
    // Copied because the document goes away with its window, while its backup is looked up by id
    // long after that.
    const QUuid lostID = lost->id();
    closing->backUpSession();
    settle(*closing);
    const QString retired = backups() + QStringLiteral("/Superseded/") + SessionRecordJson::identifierText(lostID)
                            + QStringLiteral(".txt");

    // Closing for good forgets the window's stored session, and dropping the pointer ends the
    // window itself. The backup is then in nobody's use, and the next pass of the window that
    // stays moves it to Superseded instead of deleting it.
    closing->discardPersistedSession();
    closing.reset();
    staying->backUpSession();
    settle(*staying);
    EXPECT_TRUE(QFileInfo::exists(backupFile(*kept)));
    EXPECT_TRUE(QFileInfo::exists(retired));
    EXPECT_EQ(staying->session().snapshots().text(lostID), QStringLiteral("closed with its window")) << "still readable";

    // One second short of the limit, 1,209,599 s after retiring, the file must still exist. The
    // further second below makes it exactly 14 days, 1,209,600 s, and it must be gone, so the
    // limit itself counts as expired.
    now = now.addDays(14).addSecs(-1);
    // Gives the pass new text to write. The two marks typed here and below also show up in the
    // last check as "kept!!", proving that clearing old backups did not disturb the live one.
    type(*kept, QStringLiteral("!"));
    staying->backUpSession();
    settle(*staying);
    EXPECT_TRUE(QFileInfo::exists(retired));
    now = now.addSecs(1);
    type(*kept, QStringLiteral("!"));
    staying->backUpSession();
    settle(*staying);
    EXPECT_FALSE(QFileInfo::exists(retired));
    EXPECT_EQ(staying->session().snapshots().text(kept->id()), QStringLiteral("kept!!"));
}

TEST_F(WorkspaceSessionTest, ClosingOneOfTwoWindowsForgetsItsKeys)
{
    // A scope of its own gives the window keys that differ from the main window's. It is built
    // without the registry because nothing but its keys matters here.
    const WindowScope scope = WindowScope::unique();
    const auto window = std::make_shared<Workspace>(defaults(), std::nullopt, std::make_unique<SessionSnapshotStore>(backups()),
                                                    *bookmarks, library, scope);
    const QString session = window->sessionKey();
    const QStringList keys = {window->manifestKey(), window->layoutKey(), window->folders().workspaceFolderKey(),
                              window->folders().workspaceFileKey(), session, session + ".active", session + ".panes",
                              session + ".paneSelection", session + ".activePane", session + ".folder"};
    // The value "x" is no valid content for these keys. Forgetting them must go by key name and
    // not depend on what is stored there or on this window having written it.
    for (const QString &key : keys)
        defaults().setString(QStringLiteral("x"), key);
    window->chrome().setShowSidebar(true);
    window->chrome().persist();
    // The main window's manifest, under the key without a suffix. It has to survive, as closing
    // one window must not touch another's session.
    defaults().setString(QStringLiteral("kept"), QStringLiteral("sessionManifest"));

    window->discardPersistedSession();
    for (const QString &key : keys)
        EXPECT_FALSE(defaults().object(key).isValid()) << key.toStdString();
    EXPECT_FALSE(defaults().object(QStringLiteral("showSidebar") + scope.suffix()).isValid());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("sessionManifest")), QStringLiteral("kept"));
}

TEST_F(WorkspaceSessionTest, HoldsNothing)
{
    const auto window = launch().makeWorkspace();
    EXPECT_TRUE(window->holdsNothing());
    EditorDocument *empty = untitled(*window, QString());
    EXPECT_TRUE(window->holdsNothing()) << "only a clean, empty untitled tab";
    // A single character in an untitled tab is enough, because it could not be recovered from any
    // file.
    type(*empty, QStringLiteral("x"));
    EXPECT_FALSE(window->holdsNothing());

    const auto other = launch().makeWorkspace();
    // A folder alone makes the window count as holding something, even though it has no tab.
    other->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(root()), std::nullopt}});
    EXPECT_FALSE(other->holdsNothing());
    const auto third = launch().makeWorkspace();
    // This document is clean, so the check does not rest on unsaved text: an open file counts as
    // content in itself.
    file(*third, QStringLiteral("a.txt"), "a");
    EXPECT_FALSE(third->holdsNothing());
}

TEST_F(WorkspaceSessionTest, QuittingWritesThePathListsAndTheLayout)
{
    const auto window = launch().makeWorkspace();
    window->restoreSession();
    // The second pane must be there before the documents below are added, since the helpers index
    // into the window's existing groups.
    window->setGroups({window->groups().first(), EditorGroup{}});
    window->setLayout(SplitLayout::twoColumns);
    EditorDocument *a = file(*window, QStringLiteral("a.txt"), "a");
    untitled(*window, QStringLiteral("new"), 1, 1);
    EditorDocument *b = file(*window, QStringLiteral("b.txt"), "b", 1);
    // Puts b.txt into the first pane as well, so one document has a tab in both. The first pane
    // keeps a.txt selected, and the second one, where b.txt is selected, becomes the active pane.
    QList<EditorGroup> groups = window->groups();
    groups[0].documentIDs << b->id();
    groups[0].selectedID = a->id();
    window->setGroups(groups);
    window->setActiveGroupID(groups[1].id);

    window->persistSession();
    const QString pathA = a->url()->toLocalFile(), pathB = b->url()->toLocalFile();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("editorLayout")), QStringLiteral("twoColumns"));
    // The flat list names a document once although b.txt has two tabs, and leaves the untitled
    // buffer out as it has no path. The lists per pane further down do repeat b.txt.
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("openDocumentPaths")), (QStringList{pathA, pathB}));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("openDocumentPaths.active")), pathB);
    QList<QStringList> panes;
    for (const QVariant &pane : defaults().arrayForKey(QStringLiteral("openDocumentPaths.panes")).value_or(QVariantList()))
        panes << pane.toStringList();
    EXPECT_EQ(panes, (QList<QStringList>{{pathA, pathB}, {pathB}}));
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("openDocumentPaths.paneSelection")), (QStringList{pathA, pathB}));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("openDocumentPaths.activePane")), 1);
    // There is no settle() before this on purpose: persistSession() itself must have waited for
    // the backups. The manifest holds 3 buffers, a.txt, b.txt and the untitled one, as it can also
    // name what has no path.
    ASSERT_TRUE(storedManifest(*window)) << "stored before quitting returns";
    EXPECT_EQ(storedManifest(*window)->buffers.size(), 3);
}

TEST_F(WorkspaceSessionTest, QuittingWithoutKeepingSessionsDeletesEveryBackup)
{
    const auto window = launch().makeWorkspace();
    window->restoreSession();
    EditorDocument *draft = untitled(*window, QStringLiteral("draft"));
    window->backUpSession();
    settle(*window);
    // Makes sure there is something to delete; otherwise the checks after quitting would pass
    // without any deletion.
    ASSERT_TRUE(QFileInfo::exists(backupFile(*draft)));

    // Switched off after a backup was made, so quitting has to clear up what earlier passes left
    // behind. The layout is not part of the session in this sense and is still written.
    AppSettings::shared().setRestoreSession(false);
    window->persistSession();
    EXPECT_FALSE(QFileInfo::exists(backupFile(*draft)));
    EXPECT_FALSE(defaults().object(window->manifestKey()).isValid());
    EXPECT_EQ(defaults().stringForKey(window->layoutKey()), QStringLiteral("single"));
}

TEST_F(WorkspaceSessionTest, TheFolderComesBackOrTheDocumentsFolderStandsIn)
{
    const QString documents = pathFor(QStringLiteral("Documents")), project = pathFor(QStringLiteral("project"));
    const QString site = pathFor(QStringLiteral("site/site.code-workspace"));
    for (const QString &folder : {documents, project, pathFor(QStringLiteral("site/web")), pathFor(QStringLiteral("site/api"))})
        QDir().mkpath(folder);
    QFile file(site);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text is deliberately not strict JSON: it has a line comment and a comma before the last
    // brace, and the workspace must open all the same.
    file.write(R"({"folders": [{"path": "web"}, {"path": "api"}], // a comment
                  "settings": {"files.exclude": {"**/*.o": true}},})");
    file.close();
    const QString gone = pathFor(QStringLiteral("gone"));
    // The rows show the order of the sources: workspace file, folder key, the older key, then the
    // Documents folder. A path that no longer exists is passed over. section('/', 0, -2) cuts the
    // last part, so ".../site/site.code-workspace" gives ".../site", against which the relative
    // folders resolve. The file tree is expected just for a main window with no folder path stored
    // under either key; a stored path that is gone falls back to Documents without opening it.
    const struct {
        WindowScope scope;
        std::optional<QString> fileKey, folderKey, olderKey;
        QStringList roots;
        std::optional<QString> name;
        bool keepsFileKey;
        bool showsTree;
    } rows[] = {
        {WindowScope::main(), site, project, std::nullopt, {site.section('/', 0, -2) + "/web", site.section('/', 0, -2) + "/api"},
         QStringLiteral("site"), true, false},
        {WindowScope::main(), gone + ".code-workspace", project, std::nullopt, {project}, std::nullopt, false, false},
        {WindowScope::main(), gone + ".code-workspace", std::nullopt, std::nullopt, {documents}, std::nullopt, false, true},
        {WindowScope::main(), std::nullopt, project, std::nullopt, {project}, std::nullopt, false, false},
        {WindowScope::main(), std::nullopt, std::nullopt, project, {project}, std::nullopt, false, false},
        {WindowScope::main(), std::nullopt, gone, std::nullopt, {documents}, std::nullopt, false, false},
        {WindowScope::main(), std::nullopt, std::nullopt, std::nullopt, {documents}, std::nullopt, false, true},
        {WindowScope::unique(), std::nullopt, std::nullopt, std::nullopt, {documents}, std::nullopt, false, false},
    };
    int number = 0;
    for (const auto &row : rows) {
        // The trace takes the number before it is incremented below, so the row traced as 0 uses
        // the settings ending in "-1".
        SCOPED_TRACE(number);
        // Settings of its own for each row, so keys written by one case cannot serve as a source
        // for the next.
        UserDefaults rowDefaults(QStringLiteral("com.halvenor.test-row-%1").arg(++number));
        Workspace window(rowDefaults, documents, std::make_unique<SessionSnapshotStore>(backups()), *bookmarks, library, row.scope);
        // The window must exist before the keys can be filled, as it supplies their names. It
        // reads them later, in restoreSession().
        if (row.fileKey)
            rowDefaults.setString(*row.fileKey, window.folders().workspaceFileKey());
        if (row.folderKey)
            rowDefaults.setString(*row.folderKey, window.folders().workspaceFolderKey());
        if (row.olderKey)
            rowDefaults.setString(*row.olderKey, window.sessionKey() + ".folder");
        window.restoreSession();
        QStringList roots;
        for (const WorkspaceFolder &folder : window.folders().workspaceFolders())
            roots << folder.url.toLocalFile();
        EXPECT_EQ(roots.join(u','), row.roots.join(u','));
        EXPECT_EQ(window.folders().workspaceName(), row.name);
        // A workspace file that could not be opened loses its key, and the folder used instead is
        // stored under the folder key. The next start then finds that folder directly.
        EXPECT_EQ(rowDefaults.stringForKey(window.folders().workspaceFileKey()).has_value(), row.keepsFileKey);
        if (row.keepsFileKey)
            EXPECT_EQ(window.folders().workspaceFileExclusions, QStringList{QStringLiteral("**/*.o")});
        else
            EXPECT_EQ(rowDefaults.stringForKey(window.folders().workspaceFolderKey()), row.roots.first());
        EXPECT_EQ(window.chrome().showSidebar(), row.showsTree);
        EXPECT_EQ(window.sidebarPanel() == SidebarPanel::files(), row.showsTree);
        EXPECT_EQ(rowDefaults.object(QStringLiteral("showSidebar")).isValid(), row.showsTree) << "persisted";
        EXPECT_TRUE(window.hasSettledSession);
    }
}

TEST_F(WorkspaceSessionTest, WholeSessionsComeBackThroughQuitAndThroughACrash)
{
    for (const bool quitting : {true, false}) {
        SCOPED_TRACE(quitting ? "quit" : "crash");
        // The second round starts without the windows stored by the first; otherwise launch()
        // would offer those scopes again and the count of restored windows would be off.
        UserDefaults::standard().removePersistentDomain(QStringLiteral("com.halvenor.editor"));
        const QString project = pathFor(QStringLiteral("project"));
        QDir().mkpath(project);
        WorkspaceRegistry &windows = launch();
        const auto first = windows.makeWorkspace(), second = windows.makeWorkspace();
        for (const auto &window : {first, second})
            window->restoreSession();
        first->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(project), std::nullopt}});
        // Stored by the test itself, so the next run finds the folder in the crash round too,
        // where persistSession() is not called.
        defaults().setString(project, first->folders().workspaceFolderKey());
        // The grid has four panes, which makes the pane indexes 0 to 3 used below valid.
        first->setLayout(SplitLayout::grid);
        first->untitledCounter = 7;
        EditorDocument *three = untitled(*first, QStringLiteral("third draft"), 3, 0);
        EditorDocument *seven = untitled(*first, QStringLiteral("seventh\nline two"), 7, 0);
        seven->setBookmarkedLines({2});
        // Lines ending in CRLF, so the line ending has to survive along with the unsaved "three".
        // The file holds 5 + 5 = 10 bytes, the size checked at the end to show that the typed text
        // went to the backup and not into the file.
        EditorDocument *shared = file(*first, QStringLiteral("project/shared.txt"), "one\r\ntwo\r\n", 1);
        type(*shared, QStringLiteral("three"));
        place(*first, 3, shared);
        EditorDocument *clean = file(*first, QStringLiteral("project/clean.md"), "# Title\n", 2);
        // The byte 0xE9 is "é" in Latin-1 but not valid UTF-8 here, so the text depends on the
        // encoding. Setting it by hand means the restored window can get it right just by
        // remembering it.
        EditorDocument *latin = file(*first, QStringLiteral("project/latin.txt"), "caf\xe9\n", 3);
        latin->setEncoding(TextEncoding::encoding(u"latin1").value());
        latin->refreshDirtyState();
        place(*first, 3, clean);
        first->insert(three->id(), 0, std::nullopt);
        first->setActiveGroupID(first->groups().at(3).id);
        QDir().mkpath(pathFor(QStringLiteral("site/web")));
        QFile site(pathFor(QStringLiteral("site/site.code-workspace")));
        ASSERT_TRUE(site.open(QIODevice::WriteOnly));
        site.write(R"({"folders": [{"path": "web"}]})");
        site.close();
        ASSERT_TRUE(second->folders().openWorkspace(QUrl::fromLocalFile(site.fileName()), true));
        second->setLayout(SplitLayout::twoColumns);
        EditorDocument *other = file(*second, QStringLiteral("elsewhere/other.py"), "print(1)\n", 1);
        type(*other, QStringLiteral("print(2)\n"));
        untitled(*second, QString(), 1, 0);
        // A bookmark in a document without unsaved changes, so it has to come back through the
        // manifest, as there is no need for a backup of this text.
        clean->setBookmarkedLines({1});

        // Typing reaches the session by each window's backup pass, 2 s after it stops.
        qint64 clock = 0;
        QList<qint64> due;
        for (const auto &window : {first, second}) {
            due << -1;
            // Replaces the timer with a clock and a recorder, so nothing fires by itself and the
            // test need not sleep. A negative delay means cancelled and is kept as -1. The lambda
            // holds its index by value and looks the slot up when called, because the list still
            // grows and may move its elements.
            window->session().backupDebounce().replaceTime([&clock] { return clock; },
                                                 [&due, index = due.size() - 1, &clock](qint64 delay) {
                                                     due[index] = delay < 0 ? -1 : clock + delay;
                                                 });
        }
        // The document belongs to the second window, yet both are expected to schedule a pass,
        // since the notification goes through the shared hub. With the clock at 0, both fall due
        // at 0 + backupQuietMs.
        emit NotificationHub::shared().documentTextChanged(other);
        clock = WindowSession::backupQuietMs - 1;
        EXPECT_EQ(due, (QList<qint64>{WindowSession::backupQuietMs, WindowSession::backupQuietMs}));
        clock = WindowSession::backupQuietMs;
        for (const auto &window : {first, second})
            window->session().backupDebounce().fire();
        // Taken after the passes and before the restart, while the old windows are still whole.
        // Nothing may change between the passes and this point, or the crash round would compare
        // against state that was not stored.
        const std::string before = shown(*first), beforeSecond = shown(*second);

        const auto restored = restart({first, second}, quitting);
        ASSERT_EQ(restored.size(), 2);
        EXPECT_EQ(shown(*restored[0]), before);
        EXPECT_EQ(shown(*restored[1]), beforeSecond);
        EXPECT_EQ(restored[0]->untitledCounter, 7);
        for (const auto &window : restored)
            EXPECT_TRUE(window->hasSettledSession);
        EXPECT_EQ(QFile(pathFor(QStringLiteral("project/shared.txt"))).size(), 10) << "the file on disk is untouched";
    }
}

TEST_F(WorkspaceSessionTest, ADocumentWhoseFileVanishedComesBackUntitledWithItsText)
{
    auto window = launch().makeWorkspace();
    window->restoreSession();
    EditorDocument *notes = file(*window, QStringLiteral("notes.md"), "# Notes\n");
    type(*notes, QStringLiteral("unsaved line\n"));
    notes->setBookmarkedLines({2});
    const QUuid id = notes->id();
    window->backUpSession();
    settle(*window);
    // Removed after the backup was made. The manifest still names the path, so the restore has a
    // record pointing to a file that is gone and a backup holding the full text.
    ASSERT_TRUE(QFile::remove(pathFor(QStringLiteral("notes.md"))));

    const auto restored = restart({window}, false);
    window.reset();
    ASSERT_EQ(restored.size(), 1);
    EditorDocument *back = restored[0]->document(id);
    ASSERT_NE(back, nullptr);
    // Without its file the document has no address any more, but it keeps its id, its name, its
    // language and its bookmark. It stays dirty, as its text now exists nowhere but in the backup.
    EXPECT_FALSE(back->url());
    EXPECT_EQ(back->displayName(), QStringLiteral("notes.md"));
    EXPECT_EQ(back->textStorage().string(), QStringLiteral("# Notes\nunsaved line\n"));
    EXPECT_TRUE(back->isDirty());
    EXPECT_EQ(back->language().id, QStringLiteral("markdown"));
    EXPECT_EQ(back->bookmarkedLines(), QList<qint64>{2});
    EXPECT_EQ(restored[0]->activeDocument(), back);
}

TEST_F(WorkspaceSessionTest, WhatChangesBetweenTheEarlyReadsAndTheRestoreIsNotMissed)
{
    auto window = launch().makeWorkspace();
    window->restoreSession();
    const QUuid first = file(*window, QStringLiteral("first.txt"), "as read\n")->id();
    const QUuid second = file(*window, QStringLiteral("second.txt"), "second\n")->id();
    window->persistSession();
    window.reset();
    registry.reset();
    const QByteArray stored = *defaults().dataForKey(QStringLiteral("sessionManifest"));
    const auto writeFirst = [this] {
        // The new text is longer on purpose, 31 bytes against the 8 of "as read\n", so the two
        // versions differ in size and not just in their time of change.
        QFile changed(pathFor(QStringLiteral("first.txt")));
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write("written after the read, longer\n");
    };

    // The file changes while the reads run: the document holds the new text, or what was read
    // and knows that the disk has moved on, so that the change is offered like any other.
    auto next = launch().makeWorkspace();
    // The write races with the reads just begun, so the test accepts either outcome: the new text,
    // or the text as read together with a noted external change. Old text with no such note would
    // be the failure.
    next->beginSessionReads();
    writeFirst();
    next->restoreSession();
    EditorDocument *back = next->document(first);
    ASSERT_NE(back, nullptr);
    // The read may even catch the write half done (the file cut short, not yet refilled).
    if (back->textStorage().string() != QStringLiteral("written after the read, longer\n")) {
        EXPECT_TRUE(back->hasExternalChanges()) << back->textStorage().string().toStdString();
    }
    // Window and registry go before the settings are put back, so the second half starts like a
    // fresh launch from the same stored manifest.
    next.reset();
    registry.reset();

    // The manifest changes after the reads began: the restore follows it as it stands.
    defaults().set(stored, QStringLiteral("sessionManifest"));
    auto last = launch().makeWorkspace();
    last->beginSessionReads();
    SessionManifest manifest = SessionManifest::fromData(stored).value();
    // Takes first.txt out of the panes while its record stays among the buffers. A restore that
    // used the manifest seen by the early reads would bring back two documents, whereas following
    // the current one gives one.
    manifest.panes = {{second}};
    defaults().set(manifest.toData(), QStringLiteral("sessionManifest"));
    last->restoreSession();
    ASSERT_EQ(last->documents().size(), 1);
    EXPECT_NE(last->document(second), nullptr);
}

TEST_F(WorkspaceSessionTest, ManifestPanesAreGrownAndPassedOverAsTheWindowAllows)
{
    const BufferSnapshot a = untitledBuffer(QStringLiteral("a"), 1), b = untitledBuffer(QStringLiteral("b"), 2),
                         c = untitledBuffer(QStringLiteral("c"), 3), e = untitledBuffer(QStringLiteral("e"), 5);
    // `stored` is the layout in the settings, `layout` the one expected afterwards, and `panes`
    // uses the form of tabTexts(). Three panes do not fit two columns, so the window grows to a
    // grid, and the closing "|" stands for its empty fourth pane. Five panes exceed even the grid:
    // the layout stays at two columns, the first two panes are filled, and the buffer named in the
    // fifth is not opened, leaving 2 documents.
    const struct {
        const char *name;
        SessionManifest manifest;
        SplitLayout stored;
        SplitLayout layout;
        const char *panes;
        qsizetype documents;
    } rows[] = {
        {"three panes grow two into four", {1, {a, b, c}, {{a.id}, {b.id}, {c.id}}, {a.id, b.id, c.id}, 2},
         SplitLayout::twoColumns, SplitLayout::grid, "a*|b*|c*|", 3},
        {"five panes change nothing", {1, {a, b, c, e}, {{a.id}, {b.id}, {}, {}, {e.id}}, {a.id, b.id, {}, {}, e.id}, 0},
         SplitLayout::twoColumns, SplitLayout::twoColumns, "a*|b*", 2},
        {"one buffer in two panes", {1, {a, b}, {{a.id, b.id}, {a.id}}, {b.id, a.id}, 1},
         SplitLayout::twoColumns, SplitLayout::twoColumns, "a,b*|a*", 2},
        {"a null or unrestored selection leaves the last tab", {1, {a, b}, {{a.id, b.id}, {b.id}}, {std::nullopt, c.id}, 0},
         SplitLayout::twoColumns, SplitLayout::twoColumns, "a,b*|b*", 2},
        {"a buffer no pane names stays out", {1, {a, b}, {{b.id}}, {b.id}, 0}, SplitLayout::single, SplitLayout::single, "b*", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto window = restoredWith(row.manifest, row.stored);
        EXPECT_EQ(window->layout(), row.layout);
        EXPECT_EQ(tabTexts(*window), QString::fromLatin1(row.panes));
        EXPECT_EQ(window->documents().size(), row.documents);
        // The expected active pane is the manifest's own when the window has it: in the first row
        // index 2 of the four panes it grew to. Otherwise the first pane is expected.
        EXPECT_EQ(window->activeGroupIndex(), row.manifest.activePane < window->groups().size() ? row.manifest.activePane : 0);
    }
}

TEST_F(WorkspaceSessionTest, UntitledBuffersComeBackFromTheirBackupsOnly)
{
    const BufferSnapshot empty = untitledBuffer(QString(), 3), typed = untitledBuffer(QStringLiteral("typed"), 7);
    BufferSnapshot lost = untitledBuffer(QStringLiteral("lost"), 9);
    // The backup was written under the previous id, so this record now points to a file that does
    // not exist.
    lost.id = QUuid::createUuid();
    const auto window = restoredWith({1, {empty, typed, lost}, {{empty.id, typed.id, lost.id}}, {typed.id}, 0});
    ASSERT_EQ(window->documents().size(), 2) << "the buffer without a backup is not restored";
    EditorDocument *first = window->document(empty.id);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->textStorage().string().isEmpty());
    // Its record claims unsaved text, but the dirty state follows from the restored content, and
    // an empty untitled buffer has nothing to lose.
    EXPECT_FALSE(first->isDirty());
    EXPECT_TRUE(window->document(typed.id)->isDirty());
    // The next number follows the highest one actually restored: 3 and 7 came back, which gives 8.
    // The 9 of the lost buffer does not count.
    EXPECT_EQ(window->newDocument()->untitledNumber(), 8);
}

TEST_F(WorkspaceSessionTest, WithoutKeepingSessionsOnlyTheFolderAndTheLayoutComeBack)
{
    const BufferSnapshot draft = untitledBuffer(QStringLiteral("draft"));
    defaults().setString(root(), QStringLiteral("workspaceFolderPath"));
    // The manifest and the backup are both intact, so the setting alone keeps the draft from being
    // opened.
    AppSettings::shared().setRestoreSession(false);
    const auto window = restoredWith({1, {draft}, {{draft.id}}, {draft.id}, 0}, SplitLayout::twoRows);
    EXPECT_TRUE(window->documents().isEmpty());
    EXPECT_EQ(window->layout(), SplitLayout::twoRows);
    EXPECT_EQ(window->folders().workspaceFolders().size(), 1);
}

TEST_F(WorkspaceSessionTest, WithoutAUsableManifestThePathListsAreRead)
{
    QStringList paths;
    for (const char *name : {"a", "b", "c"}) {
        paths << pathFor(QString::fromLatin1(name) + ".txt");
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file's text is its own name, so tabTexts() shows directly which file stands in which
        // tab.
        file.write(name);
    }
    const QString a = paths[0], b = paths[1], c = paths[2], gone = pathFor(QStringLiteral("gone.txt"));
    const QVariantList threePanes{QStringList{a}, QStringList{b}, QStringList{c, gone}};
    // First row: in two columns the third pane's c joins the second pane, whose selection b holds,
    // and the missing file is skipped, giving "a*|b*,c". The empty selection leaves a selected.
    // Second row: a manifest without panes counts as unusable, and the flat list fills the first
    // pane. Third row: a number among the pane lists rules them out as a whole, so a is not opened
    // and the flat list gives c; active pane 3 does not exist in two columns and becomes 0.
    const struct {
        const char *name;
        QVariant manifest;
        QVariant panes;
        QStringList selections;
        QStringList flat;
        std::optional<QString> active;
        qint64 activePane;
        const char *shown;
        qsizetype shownActivePane;
    } rows[] = {
        {"a manifest of another version; three panes fold into two", SessionManifest{2, {}, {{}}, {std::nullopt}, 0}.toData(),
         threePanes, {QString(), b, c}, {a, b, c}, std::nullopt, 1, "a*|b*,c", 1},
        {"a manifest without panes; the flat list", SessionManifest{1, {}, {}, {}, 0}.toData(), QVariant(), {},
         {a, gone, b}, a, 0, "a*,b|", 0},
        {"no manifest, pane lists of the wrong shape", QByteArray("{"), QVariantList{QStringList{a}, qint64(5)}, {}, {c}, c,
         3, "c*|", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Rows leave different keys behind, such as the active path that the first one does not
        // set, so each row starts from an empty domain.
        UserDefaults::standard().removePersistentDomain(QStringLiteral("com.halvenor.editor"));
        defaults().set(row.manifest, QStringLiteral("sessionManifest"));
        defaults().set(row.panes, QStringLiteral("openDocumentPaths.panes"));
        defaults().set(row.selections, QStringLiteral("openDocumentPaths.paneSelection"));
        defaults().set(row.flat, QStringLiteral("openDocumentPaths"));
        if (row.active)
            defaults().setString(*row.active, QStringLiteral("openDocumentPaths.active"));
        defaults().setInteger(row.activePane, QStringLiteral("openDocumentPaths.activePane"));
        defaults().setString(QStringLiteral("twoColumns"), QStringLiteral("editorLayout"));
        const auto window = launch().makeWorkspace();
        window->restoreSession();
        EXPECT_EQ(window->layout(), SplitLayout::twoColumns);
        EXPECT_EQ(tabTexts(*window), QString::fromLatin1(row.shown));
        EXPECT_EQ(window->activeGroupIndex(), row.shownActivePane);
        EXPECT_TRUE(window->hasSettledSession);
    }
}

} // namespace
