#include "Platform/CommandRegistry.h"
#include "Text/TextCommands.h"

#include <gtest/gtest.h>

namespace {

// The program registers every command set once as it starts, and a text view only looks its
// keys and context menu up in the shared registry; the views these tests make without the
// program find the text commands there as they would in it.
class TextCommandsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registerTextCommands(CommandRegistry::shared()); }
};

[[maybe_unused]] const ::testing::Environment *const textCommandsEnvironment
    = ::testing::AddGlobalTestEnvironment(new TextCommandsEnvironment);

} // namespace
