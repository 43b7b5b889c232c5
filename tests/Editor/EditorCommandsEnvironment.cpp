#include "Editor/EditorCommands.h"
#include "Platform/CommandRegistry.h"
#include "Text/TextCommands.h"

#include <gtest/gtest.h>

namespace {

// The program registers every command set once as it starts, and a code editor only looks its
// keys and context menu up in the shared registry; the editors these tests make without the
// program find the text view's and the code editor's commands there as they would in it.
class EditorCommandsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        CommandRegistry &registry = CommandRegistry::shared();
        registerTextCommands(registry);
        registerEditorCommands(registry);
    }
};

[[maybe_unused]] const ::testing::Environment *const editorCommandsEnvironment
    = ::testing::AddGlobalTestEnvironment(new EditorCommandsEnvironment);

} // namespace
