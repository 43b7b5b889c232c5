#include "App/ApplicationCommands.h"

#include "Editor/CodeTextView.h"
#include "Platform/CommandRegistry.h"
#include "Text/TextStorage.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QSet<QString> idsOf(const CommandRegistry &registry)
{
    QSet<QString> ids;
    for (const Command *command : registry.commands())
        ids.insert(command->id);
    return ids;
}

TEST(ApplicationCommandsTest, NoTwoCommandsOfTheEditorWindowShareAKey)
{
    CommandRegistry registry;
    registerApplicationCommands(registry);
    for (const CommandRegistry::Conflict &conflict : registry.conflicts())
        ADD_FAILURE() << conflict.shortcut.toString().toStdString() << " runs both "
                      << conflict.firstId.toStdString() << " and " << conflict.secondId.toStdString();
    for (const Command *command : registry.commands()) {
        EXPECT_FALSE(command->title.isEmpty()) << command->id.toStdString();
        EXPECT_FALSE(command->category().isEmpty() || command->category() == command->id) << command->id.toStdString();
    }
}

TEST(ApplicationCommandsTest, TheViewsBringNoCommandTheStartUpSetLacks)
{
    CommandRegistry registry;
    registerApplicationCommands(registry);
    TextStorage storage;
    CodeTextView view(&storage);
    const Command *complete = CommandRegistry::shared().find(QStringLiteral("editor.complete"));
    ASSERT_TRUE(complete);
    EXPECT_TRUE(complete->isEnabled(&view));
    EXPECT_TRUE(idsOf(registry).contains(idsOf(CommandRegistry::shared())));
}

} // namespace
