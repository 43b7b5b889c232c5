#include "Core/Workspace/PaneCommands.h"

#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>

namespace {

void add(CommandRegistry &registry, const char *id, const char *title, std::function<void(Workspace &)> perform,
         std::function<bool(const Workspace &)> isEnabled = {})
{
    registry.add(Command::on<Workspace>(QString::fromLatin1(id), QCoreApplication::translate("PaneCommands", title),
                                        {}, std::move(perform), std::move(isEnabled)));
}

bool hasSeveralPanes(const Workspace &workspace)
{
    return workspace.groups().size() >= 2;
}

// Shows `mode`, or the source text when the pane shows `mode` already.
void togglePreview(Workspace &workspace, PreviewMode mode)
{
    workspace.setPreviewMode(workspace.activePreviewMode() == mode ? PreviewMode::source : mode);
}

void addLayout(CommandRegistry &registry, const char *id, const char *title, SplitLayout layout)
{
    add(registry, id, title, [layout](Workspace &workspace) { workspace.setLayout(layout); });
}

} // namespace

void registerPaneCommands(CommandRegistry &registry)
{
    const auto previewable = [](const Workspace &workspace) { return workspace.activePreviewProvider().has_value(); };
    add(registry, "view.preview", "Preview", [](Workspace &workspace) { togglePreview(workspace, PreviewMode::preview); },
        previewable);
    add(registry, "view.sourceAndPreview", "Source and Preview Side by Side",
        [](Workspace &workspace) { togglePreview(workspace, PreviewMode::sideBySide); }, previewable);

    add(registry, "view.back", "Back", [](Workspace &workspace) { workspace.goBack(); },
        [](const Workspace &workspace) { return workspace.canGoBack(); });
    add(registry, "view.forward", "Forward", [](Workspace &workspace) { workspace.goForward(); },
        [](const Workspace &workspace) { return workspace.canGoForward(); });

    add(registry, "view.nextTab", "Next Tab", [](Workspace &workspace) { workspace.selectTab(1); });
    add(registry, "view.previousTab", "Previous Tab", [](Workspace &workspace) { workspace.selectTab(-1); });

    addLayout(registry, "view.layout.single", "Single Pane", SplitLayout::single);
    addLayout(registry, "view.layout.twoColumns", "Two Columns", SplitLayout::twoColumns);
    addLayout(registry, "view.layout.threeColumns", "Three Columns", SplitLayout::threeColumns);
    addLayout(registry, "view.layout.grid", "Four Panes", SplitLayout::grid);
    addLayout(registry, "view.layout.twoRows", "Two Rows", SplitLayout::twoRows);

    add(registry, "view.splitEditorRight", "Split Editor Right", [](Workspace &workspace) { workspace.splitEditor(); },
        [](const Workspace &workspace) {
            return workspace.layout() != SplitLayout::grid && workspace.activeDocument() != nullptr;
        });
    add(registry, "view.focusNextPane", "Focus Next Pane", [](Workspace &workspace) { workspace.focusGroup(1); },
        hasSeveralPanes);
    add(registry, "view.focusPreviousPane", "Focus Previous Pane",
        [](Workspace &workspace) { workspace.focusGroup(-1); }, hasSeveralPanes);
    add(registry, "view.moveTabToNextPane", "Move Tab to Next Pane",
        [](Workspace &workspace) { workspace.moveActiveTab(1); },
        [](const Workspace &workspace) { return workspace.activeDocument() != nullptr; });
    add(registry, "view.moveTabToPreviousPane", "Move Tab to Previous Pane",
        [](Workspace &workspace) { workspace.moveActiveTab(-1); },
        [](const Workspace &workspace) { return workspace.activeDocument() != nullptr && hasSeveralPanes(workspace); });
}
