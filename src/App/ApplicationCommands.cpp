#include "App/ApplicationCommands.h"

#include "App/Menus/BookmarkMenu.h"
#include "App/Menus/EditMenu.h"
#include "App/Menus/FileMenu.h"
#include "App/Menus/FormatCommands.h"
#include "App/Menus/SearchMenu.h"
#include "App/Menus/ViewMenu.h"
#include "Core/Workspace/PaneCommands.h"
#include "Editor/EditorCommands.h"
#include "Editor/SearchCommands.h"
#include "Platform/CommandRegistry.h"
#include "Text/TextCommands.h"

void registerApplicationCommands(CommandRegistry &registry)
{
    registry.including(registerTextCommands)
        .including(registerEditorCommands)
        .including(registerSearchCommands)
        .including(registerPaneCommands)
        .including(registerFileCommands)
        .including(registerBookmarkCommands)
        .including(registerEditMenuCommands)
        .including(registerViewMenuCommands)
        .including(registerSearchMenuCommands)
        .including(FormatCommands::registerCommands);
}
