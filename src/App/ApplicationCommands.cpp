#include "App/ApplicationCommands.h"

#include "Editor/EditorCommands.h"
#include "Editor/SearchCommands.h"
#include "Platform/CommandRegistry.h"
#include "Text/TextCommands.h"

void registerApplicationCommands(CommandRegistry &registry)
{
    registry.including(registerTextCommands).including(registerEditorCommands).including(registerSearchCommands);
}
