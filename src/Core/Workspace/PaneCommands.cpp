/*
 * Registers commands that wrap calls on a `Workspace` in small lambdas, some with a second lambda
 * that decides whether the command is enabled. The lambdas keep no window of their own: the
 * workspace comes in as an argument when a command runs or its condition is checked. Two helpers
 * build the commands, one for the general case and one for layouts, which differ only in the value
 * they set.
 */
#include "Core/Workspace/PaneCommands.h"

#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>

namespace {

// The title is translated here, at registration, so a translator has to be installed before then
// to affect it. An empty `isEnabled` is handed on as it is and means the command sets no
// condition.
void add(CommandRegistry &registry, const char *id, const char *title, std::function<void(Workspace &)> perform,
         std::function<bool(const Workspace &)> isEnabled = {}, QKeySequence key = {})
{
    // A command without a key gets an empty list, not a list that holds one empty sequence.
    QList<QKeySequence> keys;
    if (!key.isEmpty())
        keys.append(key);
    registry.add(Command::on<Workspace>(QString::fromLatin1(id), QCoreApplication::translate("PaneCommands", title),
                                        std::move(keys), std::move(perform), std::move(isEnabled)));
}

bool hasSeveralPanes(const Workspace &workspace)
{
    return workspace.groups().size() >= 2;
}

// Shows `mode`, or the source text when the pane shows `mode` already.
void togglePreview(Workspace &workspace, PreviewMode mode)
{
    // Choosing Preview twice goes from source to preview and back to source; choosing it while
    // side by side switches to preview, because the modes differ.
    workspace.setPreviewMode(workspace.activePreviewMode() == mode ? PreviewMode::source : mode);
}

// `layout` is captured by value because the lambda outlives this call.
void addLayout(CommandRegistry &registry, const char *id, const char *title, SplitLayout layout, QKeySequence key = {})
{
    add(registry, id, title, [layout](Workspace &workspace) { workspace.setLayout(layout); }, {}, key);
}

} // namespace

void registerPaneCommands(CommandRegistry &registry)
{
    // Shared by both preview commands, so they are enabled and disabled together: only while the
    // workspace names a preview provider.
    const auto previewable = [](const Workspace &workspace) { return workspace.activePreviewProvider().has_value(); };
    add(registry, "view.preview", "Preview", [](Workspace &workspace) { togglePreview(workspace, PreviewMode::preview); },
        previewable);
    add(registry, "view.sourceAndPreview", "Source and Preview Side by Side",
        [](Workspace &workspace) { togglePreview(workspace, PreviewMode::sideBySide); }, previewable);

    add(registry, "view.back", "&Back", [](Workspace &workspace) { workspace.goBack(); },
        [](const Workspace &workspace) { return workspace.canGoBack(); }, Qt::CTRL | Qt::Key_BracketLeft);
    add(registry, "view.forward", "&Forward", [](Workspace &workspace) { workspace.goForward(); },
        [](const Workspace &workspace) { return workspace.canGoForward(); }, Qt::CTRL | Qt::Key_BracketRight);

    // The argument is a step, not a tab's index: 1 for the next tab, -1 for the previous one. The
    // pane commands below use the same signs.
    add(registry, "view.nextTab", "Ne&xt Tab", [](Workspace &workspace) { workspace.selectTab(1); }, {},
        Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight);
    add(registry, "view.previousTab", "&Previous Tab", [](Workspace &workspace) { workspace.selectTab(-1); }, {},
        Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft);

    addLayout(registry, "view.layout.single", "&Single Pane", SplitLayout::single, Qt::CTRL | Qt::ALT | Qt::Key_1);
    addLayout(registry, "view.layout.twoColumns", "T&wo Columns", SplitLayout::twoColumns,
              Qt::CTRL | Qt::ALT | Qt::Key_2);
    addLayout(registry, "view.layout.threeColumns", "T&hree Columns", SplitLayout::threeColumns,
              Qt::CTRL | Qt::ALT | Qt::Key_3);
    addLayout(registry, "view.layout.grid", "&Four Panes", SplitLayout::grid, Qt::CTRL | Qt::ALT | Qt::Key_4);
    addLayout(registry, "view.layout.twoRows", "Two &Rows", SplitLayout::twoRows);

    // Needs a document to split, and is disabled in the grid layout.
    add(registry, "view.splitEditorRight", "Split &Editor Right", [](Workspace &workspace) { workspace.splitEditor(); },
        [](const Workspace &workspace) {
            return workspace.layout() != SplitLayout::grid && workspace.activeDocument() != nullptr;
        },
        Qt::CTRL | Qt::Key_Backslash);
    add(registry, "view.focusNextPane", "Focus &Next Pane", [](Workspace &workspace) { workspace.focusGroup(1); },
        hasSeveralPanes, Qt::CTRL | Qt::ALT | Qt::Key_Right);
    add(registry, "view.focusPreviousPane", "Focus &Previous Pane",
        [](Workspace &workspace) { workspace.focusGroup(-1); }, hasSeveralPanes, Qt::CTRL | Qt::ALT | Qt::Key_Left);
    // An active document is enough here, even with a single pane; the command for the previous
    // pane also needs a second pane.
    add(registry, "view.moveTabToNextPane", "&Move Tab to Next Pane",
        [](Workspace &workspace) { workspace.moveActiveTab(1); },
        [](const Workspace &workspace) { return workspace.activeDocument() != nullptr; },
        Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Right);
    add(registry, "view.moveTabToPreviousPane", "Move Tab to Pre&vious Pane",
        [](Workspace &workspace) { workspace.moveActiveTab(-1); },
        [](const Workspace &workspace) { return workspace.activeDocument() != nullptr && hasSeveralPanes(workspace); },
        Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Left);
}
