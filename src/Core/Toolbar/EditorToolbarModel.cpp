/*
 * Builds the toolbar as plain data: groups of actions, each carrying its title, symbol, key, kind,
 * enabled flag and a closure to run on a click. `groups` calls the other builders in turn, and
 * they read the workspace and settings as they are at that moment, so the result is a snapshot
 * that has to be built again once that state changes. Most closures hold just a command id and a
 * way to find its target, and look both up in the `CommandRegistry` when clicked. They watch the
 * window through a `QPointer`, so an action that outlives it does nothing. The key cache in
 * `shortcutOf` is shared by all callers without a lock, which ties these functions to one thread.
 */
#include "Core/Toolbar/EditorToolbarModel.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Edition/HalvenorSite.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateAction.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/ClipboardOffer.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The texts of the toolbar, translated in a context of their own.
struct ToolbarText {
    // The macro turns the name into the context string that translation catalogues look texts up
    // by, so it need not be a class; here it is also the name of a namespace. Another name would
    // leave the texts untranslated until the catalogues follow.
    Q_DECLARE_TR_FUNCTIONS(EditorToolbarModel)
};

namespace Ids {
// Command ids as the registry knows them. They serve to look up keys, to run the commands and to
// fill `commandIDs`, so a constant added here belongs in that list too.
const QString back = u"view.back"_qs;
const QString forward = u"view.forward"_qs;
const QString undo = u"edit.undo"_qs;
const QString redo = u"edit.redo"_qs;
const QString cut = u"edit.cut"_qs;
const QString copy = u"edit.copy"_qs;
const QString paste = u"edit.paste"_qs;
const QString comment = u"editor.toggleComment"_qs;
const QString outdent = u"editor.decreaseIndent"_qs;
const QString indent = u"editor.increaseIndent"_qs;
const QString find = u"search.find"_qs;
const QString replace = u"search.replace"_qs;
const QString findInFiles = u"search.findInFiles"_qs;
const QString wrap = u"view.toggleWordWrap"_qs;
const QString invisibles = u"view.toggleInvisibles"_qs;
const QString documentMap = u"view.toggleDocumentMap"_qs;
const QString preview = u"view.togglePreview"_qs;
// Only for its key, which is written beside the choice in the preview button's options; picking
// that choice sets the mode without running the command.
const QString sideBySide = u"view.toggleSideBySidePreview"_qs;
const QString sidebar = u"view.toggleSidebar"_qs;
// Only for its key: the menu item moves the keyboard to a shown terminal first, while the
// button, titled "Hide terminal" then, hides it.
const QString terminal = u"terminal.toggle"_qs;
const QString rightDock = u"view.toggleRightDock"_qs;
const QString terminalLayout = u"terminal.toggleBetweenSidePanels"_qs;
const QString claude = u"terminal.toggleClaudeAgent"_qs;
} // namespace Ids

// The key of command `id` as the desktop writes it: `preferred` where the command has it (the
// key a person knows it by, where it has several), else its first; none without a key.
std::optional<QString> shortcutOf(const QString &id, const QKeySequence &preferred = {})
{
    const Command *command = CommandRegistry::shared().find(id);
    // An id the registry does not know is treated like a command without keys, so its button
    // simply shows none.
    if (!command || command->shortcuts.isEmpty())
        return std::nullopt;
    // The default `preferred` is an empty sequence, which matches no real key, so the first one is
    // taken. The side panel asks for Ctrl+B: with the keys F9 and Ctrl+B its button shows Ctrl+B,
    // with F9 alone it shows F9.
    const QKeySequence key = command->shortcuts.contains(preferred) ? preferred : command->shortcuts.first();
    // Writing a key out reads the desktop's names of the keys: once per key is enough.
    static QHash<QKeySequence, QString> written;
    // The cache gains one entry per distinct key and is not emptied while the process runs. On a
    // miss, `found` is taken from `insert` itself, because the earlier iterator is the end and
    // cannot be read.
    auto found = written.constFind(key);
    if (found == written.constEnd())
        found = written.insert(key, key.toString(QKeySequence::NativeText));
    return *found;
}

// Runs command `id` on what `target` finds when clicked, where both are there.
std::function<void()> running(const QString &id, std::function<QObject *()> target)
{
    // The id is kept instead of the `Command` pointer, so the closure relies on nothing in the
    // registry staying in place between building and clicking.
    return [id, target = std::move(target)] {
        const Command *command = CommandRegistry::shared().find(id);
        // The target is asked for only once the command is known to exist, since finding it can
        // make a text view as a side effect. A null target ends the click without running
        // anything.
        if (QObject *on = command ? target() : nullptr)
            command->perform(on);
    };
}

// Command `id` on the window.
std::function<void()> onWindow(Workspace &workspace, const QString &id)
{
    // The `QPointer` turns null when the window is destroyed, and `running` then does nothing.
    return running(id, [window = QPointer<Workspace>(&workspace)]() -> QObject * { return window.data(); });
}

// Command `id` on the text view of the active document in the active pane, made as the
// menus make it when the pane has none yet.
std::function<void()> onTextView(Workspace &workspace, const QString &id)
{
    return running(id, [window = QPointer<Workspace>(&workspace)]() -> QObject * {
        // Document and pane are read at the click, not when the toolbar was built, so the command
        // goes to whatever is active by then. Each step can come up empty (no window, no document,
        // no session), and the null passes through to `running`.
        EditorDocument *document = window ? window->activeDocument() : nullptr;
        DocumentSession *session = document ? document->session(window->activeGroupID()) : nullptr;
        return session ? session->commandTarget() : nullptr;
    });
}

// A setting's switch: flips it.
std::function<void()> flipping(AppSettings &settings, bool (AppSettings::*value)() const, void (AppSettings::*set)(bool))
{
    // The value is read again at each click instead of being captured, so two clicks on the same
    // built action go from off to on and back to off.
    return [settings = QPointer<AppSettings>(&settings), value, set] {
        if (settings)
            (settings->*set)(!(settings->*value)());
    };
}

// Fills `ToolbarAction` by position, so the order here has to follow the order of its fields. Id
// and symbol are read as Latin-1 and must be plain literals; texts a person reads come in as
// `QString`, already translated.
ToolbarAction action(const char *id, QString title, const char *symbol, std::optional<QString> shortcut,
                     ToolbarAction::Kind kind, bool isEnabled, std::function<void()> perform)
{
    return {QString::fromLatin1(id), std::move(title), QString::fromLatin1(symbol), std::move(shortcut),
            std::move(kind), isEnabled, std::nullopt, std::move(perform)};
}

// The title says what a click will do, not what is the case: with word wrap on, the button reads
// "Turn off word wrap". Actions made here are always enabled.
ToolbarAction toggle(const char *id, bool isOn, QString onTitle, QString offTitle, const char *symbol,
                     std::optional<QString> shortcut, std::function<void()> perform)
{
    return action(id, isOn ? std::move(onTitle) : std::move(offTitle), symbol, std::move(shortcut),
                  ToolbarAction::Kind::toggleOf(isOn), true, std::move(perform));
}

// Both flags start as false. `navigation` sets `isLeading` on its result afterwards, and `groups`
// writes the update group out by hand because both are true there.
ToolbarGroup group(const char *id, QString name, QList<ToolbarAction> actions)
{
    return {QString::fromLatin1(id), std::move(name), false, false, std::move(actions)};
}

// The active pane's selection of the document, without making a session for it.
bool hasSelection(const Workspace &workspace, const EditorDocument &document)
{
    // A bare caret has length 0 and does not count. A selection in another pane does not count
    // either, as cut and copy act on the active pane's text view.
    return std::ranges::any_of(document.sessions(), [&](const std::unique_ptr<DocumentSession> &session) {
        return session->paneID() == workspace.activeGroupID() && session->selectedRange().length > 0;
    });
}

bool hasPreviews(Workspace &workspace)
{
    // Decides whether the preview button exists at all: one source with at least one preview is
    // enough. Whether the button is enabled for the active document is settled separately, in
    // `previewAction`.
    const QList<PluginPreviewSource *> &sources = workspace.plugins().previewSources();
    return std::ranges::any_of(sources, [](const PluginPreviewSource *source) { return !source->previews().isEmpty(); });
}

// A choice's title with the key that reaches it, two spaces apart.
QString withShortcut(const QString &title, const QString &id)
{
    // The key goes into the title because the choices built here carry only an id, a title, a
    // symbol and a closure. If the key is written Ctrl+P, "Preview" becomes "Preview  Ctrl+P".
    const std::optional<QString> key = shortcutOf(id);
    return key ? title + u"  "_qs + *key : title;
}

// Offers two ways to change the mode: clicking the button runs the toggle command, while picking
// one of its options sets that exact mode.
ToolbarAction previewAction(Workspace &workspace)
{
    const PreviewMode mode = workspace.activePreviewMode();
    const std::optional<PluginPreviewProvider> provider = workspace.activePreviewProvider();
    // Stands for both modes that show a preview. Only in source mode is it replaced, by the
    // provider's own title where there is one: a provider titled "Markdown" gives "Preview as
    // Markdown".
    QString title = ToolbarText::tr("Show the source");
    if (mode == PreviewMode::source)
        title = provider ? ToolbarText::tr("Preview as %1").arg(provider->title) : ToolbarText::tr("Preview");
    // The reference to the workspace is used only while the options are being built, before this
    // function returns. The closure inside is kept for later clicks and therefore holds a
    // `QPointer`.
    const auto option = [&workspace](const char *id, QString title, const char *symbol, PreviewMode chosen) {
        return ToolbarChoice{QString::fromLatin1(id), std::move(title), QString::fromLatin1(symbol),
                             [window = QPointer<Workspace>(&workspace), chosen] {
                                 if (window)
                                     window->setPreviewMode(chosen);
                             }};
    };
    const QList<ToolbarChoice> options = {
        option("source", ToolbarText::tr("Source"), "doc.plaintext", PreviewMode::source),
        option("preview", withShortcut(ToolbarText::tr("Preview"), Ids::preview), "doc.richtext", PreviewMode::preview),
        option("sideBySide", withShortcut(ToolbarText::tr("Source and Preview"), Ids::sideBySide),
               "rectangle.split.2x1", PreviewMode::sideBySide),
    };
    // Source and preview mode share one symbol, and only side by side has its own. Without a
    // provider for the active document the button stays visible but disabled.
    return action("preview", title, mode == PreviewMode::sideBySide ? "rectangle.split.2x1" : "doc.richtext",
                  shortcutOf(Ids::preview), ToolbarAction::Kind::choiceOf(options, PreviewModes::rawValue(mode)),
                  provider.has_value(), onWindow(workspace, Ids::preview));
}

// A share of the product: the desktop offers no sharing of text, so the toolbar puts it on
// the clipboard (EditorToolbar).
ToolbarAction shareAction()
{
    // The last argument leaves `perform` empty, because the text to share travels in the kind.
    // Calling an empty `std::function` throws, so the toolbar has to handle this button by its
    // kind.
    return action("share", ToolbarText::tr("Share Halvenor"), "square.and.arrow.up", std::nullopt,
                  ToolbarAction::Kind::shareOf(HalvenorSite::shareText(),
                                               ToolbarText::tr("Halvenor, a text and code editor for Linux")),
                  true, {});
}

// Software stores on Linux take reviews on the product's own page, where a build names one.
std::optional<ToolbarAction> reviewAction()
{
    // No address means no action, and `app` then leaves the button out instead of showing it
    // disabled.
    const std::optional<QUrl> &site = HalvenorSite::url();
    if (!site)
        return std::nullopt;
    // The closure takes its own copy of the address, so it does not depend on the reference above.
    return action("review", ToolbarText::tr("Rate Halvenor"), "star", std::nullopt, ToolbarAction::Kind::plain(), true,
                  [url = *site] { QDesktopServices::openUrl(url); });
}

} // namespace

namespace EditorToolbarModel {

// Returns seven groups, or eight when an update is offered. The update group comes second and
// shifts those after it, so a group is better found by its id than by its position.
QList<ToolbarGroup> groups(Workspace &workspace, AppSettings &settings, AppUpdateChecker *updates)
{
    QList<ToolbarGroup> all{navigation(workspace)};
    // `updates` may be null, which counts the same as a checker with nothing to offer: the group
    // is left out.
    if (std::optional<ToolbarAction> update = updates ? updateAction(*updates, workspace) : std::nullopt)
        all.append({u"update"_qs, ToolbarText::tr("Update"), true, true, {std::move(*update)}});
    all << editing(workspace) << writing(workspace, settings) << search(workspace) << view(workspace, settings)
        << panels(workspace, settings) << app(workspace);
    return all;
}

ToolbarGroup navigation(Workspace &workspace)
{
    const ToolbarAction::Kind plain = ToolbarAction::Kind::plain();
    ToolbarGroup navigation = group(
        "navigation", ToolbarText::tr("Navigation"),
        {action("back", ToolbarText::tr("Back"), "chevron.left", shortcutOf(Ids::back), plain, workspace.canGoBack(),
                onWindow(workspace, Ids::back)),
         action("forward", ToolbarText::tr("Forward"), "chevron.right", shortcutOf(Ids::forward), plain,
                workspace.canGoForward(), onWindow(workspace, Ids::forward))});
    // Set here because `group` has no parameter for it.
    navigation.isLeading = true;
    return navigation;
}

// Without a document all five actions are disabled. Cut needs a selection and an editable
// document, copy only the selection, and paste an editable document and text on the clipboard. A
// read-only document with a selection therefore offers copy but not cut.
ToolbarGroup editing(Workspace &workspace)
{
    EditorDocument *document = workspace.activeDocument();
    const bool selects = document && hasSelection(workspace, *document);
    const bool editable = document && document->isEditable();
    // The undo history belongs to the document and not to a pane, so undo and redo are enabled
    // alike whichever pane is active.
    UndoManager *undo = document ? &document->documentUndoManager() : nullptr;
    const ToolbarAction::Kind plain = ToolbarAction::Kind::plain();
    return group("editing", ToolbarText::tr("Editing"),
                 {action("undo", ToolbarText::tr("Undo"), "arrow.uturn.backward", shortcutOf(Ids::undo), plain,
                         undo && undo->canUndo(), onTextView(workspace, Ids::undo)),
                  action("redo", ToolbarText::tr("Redo"), "arrow.uturn.forward", shortcutOf(Ids::redo), plain,
                         undo && undo->canRedo(), onTextView(workspace, Ids::redo)),
                  action("cut", ToolbarText::tr("Cut"), "scissors", shortcutOf(Ids::cut), plain, selects && editable,
                         onTextView(workspace, Ids::cut)),
                  action("copy", ToolbarText::tr("Copy"), "doc.on.doc", shortcutOf(Ids::copy), plain, selects,
                         onTextView(workspace, Ids::copy)),
                  action("paste", ToolbarText::tr("Paste"), "doc.on.clipboard", shortcutOf(Ids::paste), plain,
                         editable && ClipboardOffer::hasText(), onTextView(workspace, Ids::paste))});
}

// The column button's key text is a mouse gesture, which no command in the registry holds, so it
// is translated here like a title. The other three act on the text view and need a document.
ToolbarGroup writing(Workspace &workspace, AppSettings &settings)
{
    const bool hasDocument = workspace.activeDocument() != nullptr;
    const ToolbarAction::Kind plain = ToolbarAction::Kind::plain();
    // The column switch is the text view's command, which needs a document; the setting is
    // everyone's, so the button flips it with or without one.
    return group("writing", ToolbarText::tr("Writing"),
                 {toggle("columnSelection", settings.columnSelection(), ToolbarText::tr("Select normally"),
                         ToolbarText::tr("Select in columns"), "rectangle.dashed", ToolbarText::tr("Alt+drag"),
                         flipping(settings, &AppSettings::columnSelection, &AppSettings::setColumnSelection)),
                  action("comment", ToolbarText::tr("Toggle Comment"), "text.bubble", shortcutOf(Ids::comment), plain,
                         hasDocument, onTextView(workspace, Ids::comment)),
                  action("outdent", ToolbarText::tr("Decrease Indent"), "decrease.indent", shortcutOf(Ids::outdent),
                         plain, hasDocument, onTextView(workspace, Ids::outdent)),
                  action("indent", ToolbarText::tr("Increase Indent"), "increase.indent", shortcutOf(Ids::indent),
                         plain, hasDocument, onTextView(workspace, Ids::indent))});
}

// These commands go to the window, not to the text view. Find and replace still wait for a
// document, while find in files works without one and stays enabled.
ToolbarGroup search(Workspace &workspace)
{
    const bool hasDocument = workspace.activeDocument() != nullptr;
    const ToolbarAction::Kind plain = ToolbarAction::Kind::plain();
    return group("search", ToolbarText::tr("Search"),
                 {action("find", ToolbarText::tr("Find"), "magnifyingglass", shortcutOf(Ids::find), plain, hasDocument,
                         onWindow(workspace, Ids::find)),
                  action("replace", ToolbarText::tr("Replace"), "arrow.2.squarepath", shortcutOf(Ids::replace), plain,
                         hasDocument, onWindow(workspace, Ids::replace)),
                  action("findInFiles", ToolbarText::tr("Find in Files"), "doc.text.magnifyingglass",
                         shortcutOf(Ids::findInFiles), plain, true, onWindow(workspace, Ids::findInFiles))});
}

// The on states are read from the settings, but a click runs the window's command instead of
// flipping the setting here, so button and command take the same path.
ToolbarGroup view(Workspace &workspace, AppSettings &settings)
{
    ToolbarGroup view = group(
        "view", ToolbarText::tr("View"),
        {toggle("wrap", settings.wordWrap(), ToolbarText::tr("Turn off word wrap"), ToolbarText::tr("Word wrap"),
                "arrow.turn.down.left", shortcutOf(Ids::wrap), onWindow(workspace, Ids::wrap)),
         toggle("invisibles", settings.showInvisibles(), ToolbarText::tr("Hide whitespace and EOL"),
                ToolbarText::tr("Show whitespace and EOL"), "paragraphsign", shortcutOf(Ids::invisibles),
                onWindow(workspace, Ids::invisibles)),
         toggle("documentMap", settings.showDocumentMap(), ToolbarText::tr("Hide document map"),
                ToolbarText::tr("Show document map"), "map", shortcutOf(Ids::documentMap),
                onWindow(workspace, Ids::documentMap))});
    // Where no plugin brings a preview the button is left out altogether; where one does but not
    // for this document, `previewAction` shows it disabled.
    if (hasPreviews(workspace))
        view.actions.append(previewAction(workspace));
    return view;
}

// What is shown comes from the window's own chrome, so it can differ between windows, while the
// terminal's layout is a setting.
ToolbarGroup panels(Workspace &workspace, AppSettings &settings)
{
    const WindowChrome &chrome = workspace.chrome();
    // Read once and captured by the button's closure, so a click does what the title promised. If
    // the terminal was shown at building, a second click on the same action asks to hide it again
    // and does not bring it back.
    const bool terminalShown = chrome.showTerminal();
    return group(
        "panels", ToolbarText::tr("Panels"),
        {toggle("sidebar", chrome.showSidebar(), ToolbarText::tr("Hide side panel"), ToolbarText::tr("Show side panel"),
                "sidebar.left", shortcutOf(Ids::sidebar, QKeySequence(Qt::CTRL | Qt::Key_B)),
                onWindow(workspace, Ids::sidebar)),
         toggle("terminal", terminalShown, ToolbarText::tr("Hide terminal"), ToolbarText::tr("Show terminal"),
                "rectangle.bottomthird.inset.filled", shortcutOf(Ids::terminal),
                [window = QPointer<Workspace>(&workspace), terminalShown] {
                    if (window)
                        window->setTerminalVisible(!terminalShown);
                }),
         toggle("rightDock", chrome.showRightDock(), ToolbarText::tr("Hide right dock"),
                ToolbarText::tr("Show right dock"), "sidebar.right", shortcutOf(Ids::rightDock),
                onWindow(workspace, Ids::rightDock)),
         toggle("terminalLayout", settings.terminalBetweenSidePanels(),
                ToolbarText::tr("Run terminal across the full width"),
                ToolbarText::tr("Fit terminal between the side panels"), "rectangle.split.3x1",
                shortcutOf(Ids::terminalLayout), onWindow(workspace, Ids::terminalLayout))});
}

// Reads the agent's state from the workspace and hands it on as plain values, so that
// `claudeAction` can be called with any state.
ToolbarGroup app(Workspace &workspace)
{
    ToolbarGroup app = group(
        "app", ToolbarText::tr("Halvenor"),
        {claudeAction(workspace, workspace.agentState(), workspace.agentIsBusy(), workspace.agentSpentUSD()),
         shareAction()});
    if (std::optional<ToolbarAction> review = reviewAction())
        app.actions.append(std::move(*review));
    return app;
}

QString costText(double spentUSD)
{
    // The finite check has to be there because NaN compares false with everything and would
    // otherwise be printed as a number. Zero, negative, infinite and NaN amounts all read
    // "<$0.01".
    if (!std::isfinite(spentUSD) || spentUSD < 0.01)
        return u"<$0.01"_qs;
    // Rounds to whole cents, with a point in every locale: 0.01 gives "$0.01" and 1.239 gives
    // "$1.24".
    return QString::asprintf("$%.2f", spentUSD);
}

// Being busy decides only the title; the symbol and the on state follow whether the conversation
// is alive. Busy wins: with 0.5 spent the title is "Claude is working — $0.50". Alive but idle
// gives "Stop Claude — $1.24" for 1.239 and plain "Stop Claude" for 0, and otherwise it is "Ask
// Claude". A busy agent that has spent nothing yet still shows "<$0.01".
ToolbarAction claudeAction(Workspace &workspace, const ClaudeConversation::State &state, bool isBusy, double spentUSD)
{
    const bool isActive = state.isAlive();
    QString title = ToolbarText::tr("Ask Claude");
    if (isBusy)
        title = ToolbarText::tr("Claude is working — %1").arg(costText(spentUSD));
    else if (isActive)
        title = spentUSD > 0 ? ToolbarText::tr("Stop Claude — %1").arg(costText(spentUSD)) : ToolbarText::tr("Stop Claude");
    return action("claude", title, isActive ? "sparkles.slash" : "sparkles", shortcutOf(Ids::claude),
                  ToolbarAction::Kind::toggleOf(isActive), true, onWindow(workspace, Ids::claude));
}

std::optional<ToolbarAction> updateAction(AppUpdateChecker &updates, Workspace &workspace)
{
    return updateAction(updates.state(), workspace);
}

// Works from the state alone, without a checker; the overload above only passes its checker's
// state on. No offer means no action, which makes `groups` drop the update group.
std::optional<ToolbarAction> updateAction(const UpdateState &state, Workspace &workspace)
{
    const std::optional<UpdateAction> offered = UpdateAction::of(state);
    if (!offered)
        return std::nullopt;
    ToolbarAction update = action("update", offered->title, "", std::nullopt, ToolbarAction::Kind::plain(),
                                  offered->isEnabled, onWindow(workspace, UpdateAction::commandId));
    // `action` takes its symbol as a Latin-1 literal and has no parameter for a label, so both are
    // copied from the offer onto the finished action.
    update.symbol = offered->symbol;
    update.label = offered->label;
    return update;
}

// Kept by hand: every constant in `Ids`, then the update command. It includes ids used only for
// their key, such as `sideBySide`. The column, share and review buttons run no registered command
// and so have no entry.
QStringList commandIDs()
{
    return {Ids::back,       Ids::forward,     Ids::undo,       Ids::redo,     Ids::cut,         Ids::copy,
            Ids::paste,      Ids::comment,     Ids::outdent,    Ids::indent,   Ids::find,        Ids::replace,
            Ids::findInFiles, Ids::wrap,       Ids::invisibles, Ids::documentMap, Ids::preview,  Ids::sideBySide,
            Ids::sidebar,    Ids::terminal,    Ids::rightDock,  Ids::terminalLayout, Ids::claude, UpdateAction::commandId};
}

} // namespace EditorToolbarModel
