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

// The start-up is the one place the sets are registered: a view made without the application
// adds nothing to the shared registry, and the start-up set holds the commands it acts on.
TEST(ApplicationCommandsTest, AViewRegistersNoCommandOfItsOwn)
{
    const QSet<QString> before = idsOf(CommandRegistry::shared());
    TextStorage storage;
    CodeTextView view(&storage);
    EXPECT_EQ(idsOf(CommandRegistry::shared()), before);

    CommandRegistry registry;
    registerApplicationCommands(registry);
    // One of each set: the text view's, the code editor's, the find and the pane commands.
    for (const char *id : {"text.moveLeft", "editor.complete", "search.findNext", "view.back"})
        ASSERT_TRUE(registry.find(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(registry.find(QStringLiteral("editor.complete"))->isEnabled(&view));
}

} // namespace
