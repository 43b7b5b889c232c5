/*
 * Checks how the registry gives each new window a scope, keeps the list of open scopes in the
 * settings and chooses the current workspace. The fixture supplies a factory that builds real
 * workspaces over the test's own settings, so a test can seed the stored list, make a registry and
 * read the list back. The registry does not keep its workspaces alive: the tests hold the shared
 * pointers, and resetting one leaves an entry without a workspace.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"

#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString uuidA = QStringLiteral("0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6");

class WorkspaceRegistryTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
    }

    UserDefaults &defaults() { return UserDefaults::standard(); }

    // The lambda dereferences bookmarks each time the registry wants a workspace, so SetUp() must
    // have run before the first call. Every workspace gets a snapshot store of its own, all over
    // the same backups folder.
    WorkspaceRegistry::Factory factory()
    {
        return [this](const WindowScope &scope) {
            return std::make_shared<Workspace>(defaults(), std::nullopt,
                                               std::make_unique<SessionSnapshotStore>(pathFor(QStringLiteral("backups"))),
                                               *bookmarks, library, scope);
        };
    }

    // A missing key reads as an empty list, so this cannot tell "never stored" from "stored
    // empty".
    QStringList storedScopes() { return defaults().stringArrayForKey(WorkspaceRegistry::openWindowScopesKey).value_or(QStringList()); }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
};

TEST_F(WorkspaceRegistryTest, StoredScopesAreCheckedBeforeTheyBecomeKeysAndFileNames)
{
    // Each row pairs a raw stored value with the scopes that survive reading it. Nothing stored,
    // or a bare string instead of a list, gives none. In the fourth row the path, the empty
    // string, the wrong case, both suffixed ids and the number are dropped, and only uuidA is
    // left. The last row shows that a lower-case UUID keeps its spelling and a repeated main
    // counts once.
    const struct {
        QVariant stored;
        QStringList claimed;
    } rows[] = {
        {QVariant(), {}},
        {QVariant(QStringLiteral("main")), {}},
        {QVariant(QVariantList{QStringLiteral("main"), uuidA}), {QStringLiteral("main"), uuidA}},
        {QVariant(QVariantList{QStringLiteral("../../etc/passwd"), QStringLiteral(""), QStringLiteral("Main"),
                               QStringLiteral("main/x"), QString(uuidA + QStringLiteral(".x")), QVariant(qint64(7)), uuidA}),
         {uuidA}},
        {QVariant(QVariantList{uuidA.toLower(), QStringLiteral("main"), QStringLiteral("main")}),
         {uuidA.toLower(), QStringLiteral("main")}},
    };
    for (const auto &row : rows) {
        defaults().set(row.stored, WorkspaceRegistry::openWindowScopesKey);
        // A fresh registry for each row keeps the scopes read for one row out of the next.
        WorkspaceRegistry registry(defaults(), factory());
        QStringList claimed;
        for (const WindowScope &scope : registry.unclaimedScopes())
            claimed << scope.id;
        EXPECT_EQ(claimed, row.claimed) << row.stored.toStringList().join(u',').toStdString();
    }
}

TEST_F(WorkspaceRegistryTest, NewWindowsTakeMainWhenFreeElseAFreshUuid)
{
    WorkspaceRegistry registry(defaults(), factory());
    std::shared_ptr<Workspace> first = registry.makeWorkspace();
    std::shared_ptr<Workspace> second = registry.makeWorkspace();
    EXPECT_EQ(first->scope(), WindowScope::main());
    EXPECT_FALSE(first->wasRestoredFromLastSession);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(second->scope().id)
                    .hasMatch())
        << second->scope().id.toStdString();
    EXPECT_EQ(storedScopes(), (QStringList{QStringLiteral("main"), second->scope().id}));
    EXPECT_EQ(first->registry(), &registry);

    // This was the workspace's last owner, so it is destroyed and only the second is left to
    // persist. No window close was reported, though, so the entry itself stays and keeps its scope
    // taken.
    first.reset();
    EXPECT_EQ(registry.workspacesToPersist(), QList<std::shared_ptr<Workspace>>{second});
    std::shared_ptr<Workspace> third = registry.makeWorkspace();
    EXPECT_NE(third->scope(), WindowScope::main()) << "the closed window's entry still holds main";
}

TEST_F(WorkspaceRegistryTest, ReopenedWindowsTakeTheStoredScopesInOrder)
{
    // The stored order wins over the usual preference for main: the first window gets uuidA and
    // the second gets main. By the third the list is used up and main is taken, so it gets a new
    // scope and does not count as restored.
    defaults().set(QVariantList{uuidA, QStringLiteral("main")}, WorkspaceRegistry::openWindowScopesKey);
    WorkspaceRegistry registry(defaults(), factory());
    std::shared_ptr<Workspace> first = registry.makeWorkspace();
    std::shared_ptr<Workspace> second = registry.makeWorkspace();
    std::shared_ptr<Workspace> third = registry.makeWorkspace();
    EXPECT_EQ(first->scope().id, uuidA);
    EXPECT_EQ(second->scope(), WindowScope::main());
    EXPECT_TRUE(first->wasRestoredFromLastSession && second->wasRestoredFromLastSession);
    EXPECT_FALSE(third->wasRestoredFromLastSession);
    EXPECT_NE(third->scope(), WindowScope::main());
}

TEST_F(WorkspaceRegistryTest, TheLastClosedWindowIsRememberedWhenNoneIsOpen)
{
    WorkspaceRegistry registry(defaults(), factory());
    registry.persistOpenWindowList();
    EXPECT_TRUE(storedScopes().isEmpty());
    EXPECT_TRUE(registry.workspacesToPersist().isEmpty());

    // Built by the factory directly and not by makeWorkspace(), so it never becomes an entry and
    // can only be known as the last window.
    const std::shared_ptr<Workspace> last = factory()(WindowScope{uuidA});
    registry.setLastWindowWorkspace(last);
    registry.persistOpenWindowList();
    EXPECT_EQ(storedScopes(), QStringList{uuidA});
    EXPECT_EQ(registry.workspacesToPersist(), QList<std::shared_ptr<Workspace>>{last});

    // An open window displaces the remembered one: uuidA leaves the list although that workspace
    // is still alive. Main was free, as nothing had claimed it.
    const std::shared_ptr<Workspace> open = registry.makeWorkspace();
    EXPECT_EQ(storedScopes(), QStringList{QStringLiteral("main")});
    EXPECT_EQ(registry.workspacesToPersist(), QList<std::shared_ptr<Workspace>>{open});
}

TEST_F(WorkspaceRegistryTest, TheActiveWorkspacesChangesReachTheRegistry)
{
    WorkspaceRegistry registry(defaults(), factory());
    const std::shared_ptr<Workspace> first = registry.makeWorkspace();
    const std::shared_ptr<Workspace> second = registry.makeWorkspace();
    int announced = 0;
    QObject::connect(&registry, &WorkspaceRegistry::changed, [&] { ++announced; });
    // Setting the same workspace twice announces one change, because the second call alters
    // nothing.
    registry.setActive(first);
    registry.setActive(first);
    EXPECT_EQ(announced, 1);
    registry.setActive(second);
    // Counting restarts here so that only the workspaces' own changes are seen. The first is no
    // longer active and its change stays silent; the second's is passed on.
    announced = 0;
    // One published change each (a layout change is several: panes, layout, symbols).
    first->setShowingWelcome(true);
    EXPECT_EQ(announced, 0);
    second->setShowingWelcome(true);
    EXPECT_EQ(announced, 1);
}

TEST_F(WorkspaceRegistryTest, CurrentFallsBackToActiveThenOpenThenDetached)
{
    WorkspaceRegistry registry(defaults(), factory());
    // With no window open there is still a workspace to return. The second call gives the same
    // address, so it is kept between calls, and it never shows up among the entries.
    Workspace &detached = registry.current();
    EXPECT_EQ(&registry.current(), &detached);
    EXPECT_EQ(detached.registry(), &registry);
    EXPECT_TRUE(registry.entries().isEmpty());

    std::shared_ptr<Workspace> first = registry.makeWorkspace();
    std::shared_ptr<Workspace> second = registry.makeWorkspace();
    EXPECT_EQ(&registry.current(), first.get());
    registry.setActive(second);
    EXPECT_EQ(&registry.current(), second.get());

    // The key window comes before the active workspace: it belongs to the first although the
    // second is active. Once the first is destroyed the key window leads to no workspace, and the
    // choice falls back to the active one.
    QObject window;
    registry.attachWindow(*first, &window);
    registry.keyWindow = [&window] { return &window; };
    EXPECT_EQ(&registry.current(), first.get());
    first.reset();
    EXPECT_EQ(&registry.current(), second.get());
}

} // namespace
