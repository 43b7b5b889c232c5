/*
 * Checks how the window's toolbar is worked out from the state of a workspace: which groups and
 * actions there are, and what each action shows, allows and does. A typical test sets some state,
 * then calls the fixture's action(), which builds the groups afresh and picks one action by id.
 * The result is a snapshot, so a test that changes state must fetch the action again. The update
 * and agent tests instead pass hand-made states straight to the function that turns them into an
 * action. Settings, clipboard and command registry outlive a single workspace, so tests set or
 * reset what they rely on.
 */
#include "Core/Toolbar/EditorToolbarModel.h"

#include "../Workspace/WorkspaceFixture.h"
#include "../Updates/CachedReleaseUpdater.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/CommandRegistry.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// A loaded plug-in's previews, rendering nothing.
class ToolbarPreviews : public PluginPreviewSource {
public:
    // The list is fixed at construction. Tests register this object by address, so it must stay
    // alive until the preview sources are cleared again.
    explicit ToolbarPreviews(QList<PluginPreviewProvider> providers) : m_providers(std::move(providers)) {}
    QList<PluginPreviewProvider> previews() const override { return m_providers; }
    QList<PreviewNode> renderPreview(const QString &, const QString &) override { return {}; }

private:
    QList<PluginPreviewProvider> m_providers;
};

// Matches the suffix "md": with this provider notes.md gets an enabled preview, data.txt a
// disabled one. The title given here ends up in the action's title, as in "Preview as Markdown".
PluginPreviewProvider markdownPreview(QString title = u"Markdown"_qs)
{
    return PluginPreviewProvider{u"org.md"_qs, u"Markdown"_qs, u"render"_qs, std::move(title), {u"md"_qs}, {}};
}

// The default size is 10 × 1,048,576 bytes, which the download title shows as "10.0 MB". Passing 0
// stands for a release that names no size.
ReleaseManifest release(const char *version, qint64 bytes = 10'485'760)
{
    return ReleaseManifest{QString::fromLatin1(version), u"1"_qs, QString(64, u'a'), bytes, u"10 MB"_qs, {}};
}

// The settings are one shared object, so they are reset on both sides of each test: before, to
// start from defaults, and after, to leave nothing behind for other tests. The base TearDown runs
// before the last reset, so anything it still writes to the settings is dropped too.
class EditorToolbarModelTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        AppSettings::resetSharedForTesting();
    }
    void TearDown() override
    {
        WorkspaceFixture::TearDown();
        AppSettings::resetSharedForTesting();
    }

    // Looks the shared object up on each call rather than keeping a reference, so no test holds on
    // to settings from before a reset.
    AppSettings &settings() const { return AppSettings::shared(); }

    // The action `id` of the window's groups as they are now.
    ToolbarAction action(const QString &id, AppUpdateChecker *updates = nullptr)
    {
        // All groups are built again on each call, so the answer reflects the state at this
        // moment. The action is returned by value because the list it sits in is gone once the
        // loop ends.
        for (const ToolbarGroup &group : EditorToolbarModel::groups(*workspace, settings(), updates))
            for (const ToolbarAction &action : group.actions)
                if (action.id == id)
                    return action;
        // ADD_FAILURE records the failure without leaving the function, which has to return
        // something. The caller carries on with a default action, so its later checks may fail as
        // well.
        ADD_FAILURE() << "no action " << id.toStdString();
        return {};
    }

    EditorDocument &shownDocument(const QString &name)
    {
        // Adding the document and selecting it are separate steps. The selection makes it the one
        // the toolbar's actions are judged by.
        EditorDocument &document = addDocument(name);
        workspace->select(document);
        return document;
    }

    // An updater in its first state, offering release 2.2 from its cache when `offering`.
    std::unique_ptr<AppUpdateChecker> updater(bool offering)
    {
        return cachedReleaseUpdater(pathFor(u"cache"_qs), offering);
    }
};

} // namespace

TEST_F(EditorToolbarModelTest, WithoutADocumentOnlyWhatNeedsNoneIsEnabled)
{
    // The whole table below rests on there being no active document, so the test stops here if the
    // fixture ever starts with one.
    ASSERT_EQ(workspace->activeDocument(), nullptr);
    // The disabled rows act on a document or its history. The enabled ones act on the window, the
    // settings or the agent, and so need no open document.
    const struct {
        const char *id;
        bool enabled;
    } rows[] = {
        {"back", false},      {"forward", false},      {"undo", false},        {"redo", false},
        {"cut", false},       {"copy", false},         {"paste", false},       {"comment", false},
        {"outdent", false},   {"indent", false},       {"find", false},        {"replace", false},
        {"columnSelection", true}, {"findInFiles", true}, {"wrap", true},      {"invisibles", true},
        {"documentMap", true}, {"sidebar", true},      {"terminal", true},     {"rightDock", true},
        {"terminalLayout", true}, {"claude", true},    {"share", true},
    };
    // With text on the clipboard, a disabled Paste can only come from the missing document, not
    // from having nothing to paste.
    QGuiApplication::clipboard()->setText(u"on the clipboard"_qs);
    for (const auto &row : rows)
        EXPECT_EQ(action(QString::fromLatin1(row.id)).isEnabled, row.enabled) << row.id;
}

TEST_F(EditorToolbarModelTest, CutCopyAndPasteFollowTheSelectionTheDocumentAndTheClipboard)
{
    // Cut needs a selection and a writable document, Copy just a selection, Paste a writable
    // document and clipboard text. Each row but the second takes away one of these conditions.
    const struct {
        bool readOnly;
        qsizetype selected;
        const char *clipboard;
        bool cut, copy, paste;
    } rows[] = {
        {true, 3, "text", false, true, false}, // read-only with a selection: only Copy
        {false, 3, "text", true, true, true},
        {false, 0, "text", false, false, true},
        {false, 3, nullptr, true, true, false}, // nothing on the clipboard
    };
    // One document serves all rows, so each row must set all three inputs again, including
    // clearing the clipboard. Otherwise it would inherit them from the row before.
    EditorDocument &document = shownDocument(u"notes"_qs);
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.readOnly << " " << row.selected << " " << (row.clipboard ? row.clipboard : "none"));
        document.setReadOnly(row.readOnly);
        // The range starts at 0, so 0 gives an empty selection and 3 a non-empty one.
        session(document, 0).selection = TextRange{0, row.selected};
        if (row.clipboard)
            QGuiApplication::clipboard()->setText(QString::fromLatin1(row.clipboard));
        else
            QGuiApplication::clipboard()->clear();
        EXPECT_EQ(action(u"cut"_qs).isEnabled, row.cut);
        EXPECT_EQ(action(u"copy"_qs).isEnabled, row.copy);
        EXPECT_EQ(action(u"paste"_qs).isEnabled, row.paste);
    }
}

TEST_F(EditorToolbarModelTest, AnIdleUpdaterGivesSevenGroupsAnOfferEightWithTheUpdateSecond)
{
    // The six groups that follow navigation in either case. With navigation they make seven, and
    // with the update group eight.
    const QStringList centre = {u"editing"_qs, u"writing"_qs, u"search"_qs, u"view"_qs, u"panels"_qs, u"app"_qs};
    const auto ids = [this](AppUpdateChecker *updates) {
        QStringList ids;
        for (const ToolbarGroup &group : EditorToolbarModel::groups(*workspace, settings(), updates))
            ids << group.id;
        return ids;
    };
    const std::unique_ptr<AppUpdateChecker> idle = updater(false);
    EXPECT_EQ(ids(idle.get()), QStringList{u"navigation"_qs} + centre);
    // Passing no updater at all must give the same toolbar as an updater with nothing to offer.
    EXPECT_EQ(ids(nullptr), QStringList{u"navigation"_qs} + centre);

    const std::unique_ptr<AppUpdateChecker> offering = updater(true);
    EXPECT_EQ(ids(offering.get()), QStringList({u"navigation"_qs, u"update"_qs}) + centre);
    // Position 1 is right behind navigation, as the check above has shown. The group is copied out
    // because the list is a temporary.
    const ToolbarGroup update = EditorToolbarModel::groups(*workspace, settings(), offering.get()).at(1);
    EXPECT_TRUE(update.isLeading);
    EXPECT_TRUE(update.standsAlone);
    // Must hold before first() is called below, which is not allowed on an empty list.
    ASSERT_EQ(update.actions.size(), 1);
    EXPECT_EQ(update.actions.first().label, u"Update"_qs);
    EXPECT_EQ(update.actions.first().title, u"Update to Halvenor 2.2"_qs);
}

TEST_F(EditorToolbarModelTest, EachUpdateStateHasItsTitleLabelAndSymbol)
{
    const ReleaseManifest manifest = release("2.2");
    // The sizes in the titles count 1,048,576 bytes to the MB: 1,572,864 bytes are 1.5 and the
    // manifest's 10,485,760 are 10.0. The action stays visible but disabled while checking and
    // installing, and is enabled again after a failure so that the user can retry.
    const struct {
        UpdateState state;
        const char *title; // empty: no action
        const char *label;
        const char *symbol;
        bool enabled;
    } rows[] = {
        {UpdateState{}, "", "", "", false},
        {UpdateState::availableState(manifest), "Update to Halvenor 2.2", "Update", "arrow.down.circle", true},
        {UpdateState::downloadingState(1'572'864, manifest), "Downloading 2.2 — 1.5 of 10.0 MB", "1.5 of 10.0 MB",
         "arrow.down.circle", true},
        // A release that names no size: what has arrived, never "1.5 of 0.0".
        {UpdateState::downloadingState(1'572'864, release("2.2", 0)), "Downloading 2.2 — 1.5 MB", "1.5 MB",
         "arrow.down.circle", true},
        {UpdateState::checkingState(manifest), "Checking the download of 2.2…", "Checking…", "arrow.down.circle", false},
        {UpdateState::readyState(u"/tmp/a.tar.xz"_qs, manifest), "Install Halvenor 2.2 and restart", "Restart",
         "shippingbox", true},
        {UpdateState::installingState(u"/tmp/a.tar.xz"_qs, manifest), "Installing 2.2…", "Installing…", "shippingbox",
         false},
        {UpdateState::failedState(u"the disk is full"_qs), "Update failed — the disk is full. Try again?", "Try Again",
         "exclamationmark.triangle", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.title);
        // Passing the state in directly reaches every stage, including installing and failure,
        // without a real download.
        const std::optional<ToolbarAction> update = EditorToolbarModel::updateAction(row.state, *workspace);
        if (!*row.title) {
            EXPECT_FALSE(update.has_value());
            continue;
        }
        // The checks below read through the optional, so an empty one has to end the test here.
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(update->id, u"update"_qs);
        // Titles and labels hold dashes and ellipses outside Latin-1, so they are decoded as
        // UTF-8. The symbol names are plain ASCII.
        EXPECT_EQ(update->title, QString::fromUtf8(row.title));
        EXPECT_EQ(update->label, QString::fromUtf8(row.label));
        EXPECT_EQ(update->symbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(update->isEnabled, row.enabled);
        EXPECT_EQ(update->shortcut, std::nullopt);
        EXPECT_EQ(update->kind.kind, ToolbarAction::Kind::command);
    }
}

TEST_F(EditorToolbarModelTest, TheAgentsTitleTellsWhatItDoesAndWhatItCost)
{
    using State = ClaudeConversation::State;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Busy wins the wording: a stopped but busy agent reads "Claude is working". Symbol and toggle
    // follow the state alone, on for starting and running. A busy title always carries a cost,
    // "<$0.01" even for 0, while an idle running one shows it only for an amount above zero: 0.004
    // gives "<$0.01" and 1.234 gives "$1.23". An agent that is off and idle shows no cost, even
    // after spending 3.
    const struct {
        State state;
        bool busy;
        double spent;
        const char *title;
        const char *symbol;
        bool on;
    } rows[] = {
        {State::running(), true, 0, "Claude is working — <$0.01", "sparkles.slash", true},
        {State::running(), false, 0.004, "Stop Claude — <$0.01", "sparkles.slash", true},
        {State::starting(), false, 0, "Stop Claude", "sparkles.slash", true},
        {State::running(), false, 1.234, "Stop Claude — $1.23", "sparkles.slash", true},
        {State::stopped(), true, 0, "Claude is working — <$0.01", "sparkles", false},
        {State::failed(u"gone"_qs), false, 3, "Ask Claude", "sparkles", false},
        {State::stopped(), false, 0, "Ask Claude", "sparkles", false},
        // Figures that are no sane amount still give a sane text.
        {State::running(), true, nan, "Claude is working — <$0.01", "sparkles.slash", true},
        {State::running(), false, nan, "Stop Claude", "sparkles.slash", true},
        {State::running(), false, 1e12, "Stop Claude — $1000000000000.00", "sparkles.slash", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.title);
        const ToolbarAction claude = EditorToolbarModel::claudeAction(*workspace, row.state, row.busy, row.spent);
        EXPECT_EQ(claude.title, QString::fromUtf8(row.title));
        EXPECT_EQ(claude.symbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(claude.kind, ToolbarAction::Kind::toggleOf(row.on));
        EXPECT_TRUE(claude.isEnabled);
    }
    // Goes through the whole toolbar, so the window's own agent supplies the state instead of a
    // table row.
    EXPECT_EQ(action(u"claude"_qs).title, u"Ask Claude"_qs) << "a window whose agent never started";
}

TEST_F(EditorToolbarModelTest, TheViewGroupOffersAPreviewOnlyWhereAPluginHasOne)
{
    const auto viewIds = [this] {
        QStringList ids;
        for (const ToolbarAction &action : EditorToolbarModel::view(*workspace, settings()).actions)
            ids << action.id;
        return ids;
    };
    EXPECT_EQ(viewIds(), QStringList({u"wrap"_qs, u"invisibles"_qs, u"documentMap"_qs}));

    ToolbarPreviews previews{{markdownPreview()}};
    // The manager is handed the address of a local object, which is why the sources are emptied
    // again at the end of the test, before that object is destroyed.
    workspace->plugins().setPreviewSources({&previews});
    // A loaded preview is enough for the action to appear, even with no document open. Whether it
    // is enabled depends on the document, as checked next.
    EXPECT_EQ(viewIds(), QStringList({u"wrap"_qs, u"invisibles"_qs, u"documentMap"_qs, u"preview"_qs}));
    shownDocument(u"data.txt"_qs);
    const ToolbarAction none = action(u"preview"_qs);
    EXPECT_FALSE(none.isEnabled);
    EXPECT_EQ(none.title, u"Preview"_qs);
    EXPECT_EQ(none.symbol, u"doc.richtext"_qs);
    workspace->plugins().setPreviewSources({});
}

TEST_F(EditorToolbarModelTest, ThePreviewChoiceShowsTheModeAndItsOptionsSwitchToTheirs)
{
    ToolbarPreviews previews{{markdownPreview()}};
    workspace->plugins().setPreviewSources({&previews});
    shownDocument(u"notes.md"_qs);
    ToolbarAction preview = action(u"preview"_qs);
    EXPECT_TRUE(preview.isEnabled);
    EXPECT_EQ(preview.title, u"Preview as Markdown"_qs);
    // A choice counts as on when its selection differs from the first option. The first is the
    // source view, so a fresh document reads as off.
    EXPECT_FALSE(preview.isOn());
    ASSERT_EQ(preview.kind.kind, ToolbarAction::Kind::choice);
    // Joins id and symbol so that one comparison covers the options, their order and their
    // symbols. The order matters, since the steps below pick options by position.
    QStringList options;
    for (const ToolbarChoice &option : preview.kind.options)
        options << option.id + u'=' + option.symbol;
    EXPECT_EQ(options, QStringList({u"source=doc.plaintext"_qs, u"preview=doc.richtext"_qs,
                                    u"sideBySide=rectangle.split.2x1"_qs}));

    preview.kind.options.at(2).perform();
    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::sideBySide);
    // The earlier copy still describes the source mode, so the action is fetched again to see the
    // new one.
    preview = action(u"preview"_qs);
    EXPECT_EQ(preview.kind.selected, u"sideBySide"_qs);
    EXPECT_TRUE(preview.isOn()) << "the choice differs from its first option";
    EXPECT_EQ(preview.symbol, u"rectangle.split.2x1"_qs);
    EXPECT_EQ(preview.title, u"Show the source"_qs);
    // The option already chosen, chosen again, stays.
    preview.kind.options.at(2).perform();
    // Performing an option sets its mode rather than toggling it, so a repeat must not fall back
    // to the source.
    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::sideBySide);
    preview.kind.options.at(0).perform();
    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::source);
    workspace->plugins().setPreviewSources({});
}

TEST_F(EditorToolbarModelTest, TogglesFollowTheSettingsAndTheWindowsPanels)
{
    // A title names what a press will do, not the present state: with word wrap on it reads "Turn
    // off word wrap". The setters reach either the shared settings or the window's own panels.
    const struct {
        const char *id;
        std::function<void(bool)> set;
        const char *onTitle;
        const char *offTitle;
    } rows[] = {
        {"columnSelection", [this](bool on) { settings().setColumnSelection(on); }, "Select normally", "Select in columns"},
        {"wrap", [this](bool on) { settings().setWordWrap(on); }, "Turn off word wrap", "Word wrap"},
        {"invisibles", [this](bool on) { settings().setShowInvisibles(on); }, "Hide whitespace and EOL",
         "Show whitespace and EOL"},
        {"documentMap", [this](bool on) { settings().setShowDocumentMap(on); }, "Hide document map", "Show document map"},
        {"sidebar", [this](bool on) { workspace->chrome().setShowSidebar(on); }, "Hide side panel", "Show side panel"},
        {"terminal", [this](bool on) { workspace->chrome().setShowTerminal(on); }, "Hide terminal", "Show terminal"},
        {"rightDock", [this](bool on) { workspace->chrome().setShowRightDock(on); }, "Hide right dock", "Show right dock"},
        {"terminalLayout", [this](bool on) { settings().setTerminalBetweenSidePanels(on); },
         "Run terminal across the full width", "Fit terminal between the side panels"},
    };
    for (const auto &row : rows) {
        // On comes first and off second, so the second pass sees a real change and each row leaves
        // its switch off for the rows after it.
        for (const bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << row.id << " " << on);
            row.set(on);
            const ToolbarAction toggle = action(QString::fromLatin1(row.id));
            EXPECT_EQ(toggle.kind, ToolbarAction::Kind::toggleOf(on));
            EXPECT_EQ(toggle.isOn(), on);
            EXPECT_EQ(toggle.title, QString::fromLatin1(on ? row.onTitle : row.offTitle));
        }
    }
    // The column switch is everyone's setting, flipped with or without a document.
    action(u"columnSelection"_qs).perform();
    // The loop left column selection off, so a single press must turn it on. No document is open
    // here.
    EXPECT_TRUE(settings().columnSelection());
}

TEST_F(EditorToolbarModelTest, ShortcutsAreTheKeysOfTheCommandsTheActionsRun)
{
    // The application's sets register these; here stand-ins with the same ids and keys.
    static int findings = 0;
    // The command stays registered when the test ends, so its handler may not refer to an ordinary
    // local. A static counter outlives the test and needs no capture.
    CommandRegistry::shared().add(Command::on<Workspace>(u"search.find"_qs, u"&Find…"_qs,
                                                         {QKeySequence(Qt::CTRL | Qt::Key_F)},
                                                         [](Workspace &) { ++findings; }));
    // A static keeps its value if the test runs again in the same process, so the count starts
    // over here.
    findings = 0;
    CommandRegistry::shared().add(Command::on<Workspace>(
        u"terminal.toggle"_qs, u"S&how Terminal"_qs, {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_QuoteLeft)},
        [](Workspace &) {}));
    // Find is disabled without a document, so one is opened before its action is used.
    shownDocument(u"notes"_qs);
    const ToolbarAction find = action(u"find"_qs);
    EXPECT_EQ(find.shortcut, QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText));
    EXPECT_EQ(find.helpText(), u"Find ("_qs + *find.shortcut + u')');
    find.perform();
    // Shows that the action runs the registered command, not merely that it displays that
    // command's key.
    EXPECT_EQ(findings, 1);
    // The terminal's key on Linux: Meta+` is the desktop's window switcher.
    const ToolbarAction terminal = action(u"terminal"_qs);
    EXPECT_EQ(terminal.shortcut, u"Ctrl+Alt+`"_qs);
    // The wording is the action's own title, not the "S&how Terminal" under which the command was
    // registered. Just the key comes from the command.
    EXPECT_EQ(terminal.helpText(), u"Show terminal (Ctrl+Alt+`)"_qs);
    // This hint is a mouse gesture and is there although the test registers no command for it.
    EXPECT_EQ(action(u"columnSelection"_qs).shortcut, u"Alt+drag"_qs);
    // A command nobody registered has no key to show.
    EXPECT_EQ(action(u"indent"_qs).shortcut, std::nullopt);
    // Without a shortcut the help text is the bare title, with no empty brackets after it.
    EXPECT_EQ(action(u"indent"_qs).helpText(), u"Increase Indent"_qs);
}

TEST_F(EditorToolbarModelTest, ActionsCompareByWhatTheyShow)
{
    shownDocument(u"notes"_qs);
    const QList<ToolbarGroup> before = EditorToolbarModel::groups(*workspace, settings(), nullptr);
    // The two lists are built separately, so their closures are different objects. Comparing them
    // would make equal toolbars look changed.
    EXPECT_EQ(EditorToolbarModel::groups(*workspace, settings(), nullptr), before) << "closures do not count";
    // Flips the current value instead of setting a fixed one, so the toolbar is sure to change
    // whatever the default is.
    settings().setWordWrap(!settings().wordWrap());
    EXPECT_NE(EditorToolbarModel::groups(*workspace, settings(), nullptr), before);
}
