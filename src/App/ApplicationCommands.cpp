#include "App/ApplicationCommands.h"

#include "Editor/EditorCommands.h"
#include "Platform/CommandRegistry.h"
#include "Platform/TextCommands.h"

void registerApplicationCommands(CommandRegistry &registry)
{
    registry.including(registerTextCommands).including(registerEditorCommands);
}
