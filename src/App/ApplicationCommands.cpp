/*
 * Fills one registry with the commands of the whole editor window, passing the same reference to
 * each set's own registration function in turn.
 */
#include "App/ApplicationCommands.h"

#include "App/Menus/BookmarkMenu.h"
#include "App/Menus/EditMenu.h"
#include "App/Menus/FileMenu.h"
#include "App/Menus/FormatCommands.h"
#include "App/Menus/HelpMenu.h"
#include "App/Menus/PluginCommands.h"
#include "App/Menus/SearchMenu.h"
#include "App/Menus/TerminalMenu.h"
#include "App/Menus/ViewMenu.h"
#include "Core/Workspace/PaneCommands.h"
#include "Editor/EditorCommands.h"
#include "Editor/SearchCommands.h"
#include "Platform/CommandRegistry.h"
#include "Terminal/TerminalViewCommands.h"
#include "Text/TextCommands.h"

void registerApplicationCommands(CommandRegistry &registry)
{
    // Nothing collects the sets by itself: a new set needs its call in this list, or its commands
    // stay unknown to the registry however complete they are elsewhere.
    registerTextCommands(registry);
    registerEditorCommands(registry);
    registerSearchCommands(registry);
    registerPaneCommands(registry);
    registerFileCommands(registry);
    registerBookmarkCommands(registry);
    registerEditMenuCommands(registry);
    registerViewMenuCommands(registry);
    registerSearchMenuCommands(registry);
    registerTerminalMenuCommands(registry);
    registerTerminalViewCommands(registry);
    FormatCommands::registerCommands(registry);
    PluginCommands::registerCommands(registry);
    registerHelpMenuCommands(registry);
}
