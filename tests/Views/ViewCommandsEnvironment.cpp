#include "Editor/EditorCommands.h"
#include "Editor/SearchCommands.h"
#include "Platform/CommandRegistry.h"
#include "Text/TextCommands.h"

#include <gtest/gtest.h>

namespace {

// The program registers every command set once as it starts, and the views only look commands
// up in the shared registry; the views these tests make without the program find there the
// text view's and the code editor's commands, and the find commands whose keys the find views
// show and answer to, as they would in it.
class ViewCommandsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        CommandRegistry &registry = CommandRegistry::shared();
        registerTextCommands(registry);
        registerEditorCommands(registry);
        registerSearchCommands(registry);
    }
};

[[maybe_unused]] const ::testing::Environment *const viewCommandsEnvironment
    = ::testing::AddGlobalTestEnvironment(new ViewCommandsEnvironment);

} // namespace
