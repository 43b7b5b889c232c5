#include "App/MenuTest.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/WindowPlugins.h"

namespace {

class PluginsMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        MenuTest::SetUp();
    }
    void TearDown() override
    {
        MenuTest::TearDown();
        WindowPlugins::setSharedSecrets(nullptr);
    }

    // The titles of the Plugins menu as it opens now, "-" for a divider.
    QStringList titles() const
    {
        QMenu *menu = require({"Plugins"}).menu();
        emit menu->aboutToShow();
        QStringList shown;
        for (QAction *action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        emit menu->aboutToHide();
        return shown;
    }
};

TEST_F(PluginsMenuTest, AWindowWithoutPluginsSaysSoAboveItsOwnItems)
{
    EXPECT_EQ(titles(), QStringList({QStringLiteral("&No Plugins Loaded"), QStringLiteral("-"),
                                     QStringLiteral("&Reload Plugins"),
                                     QStringLiteral("Reveal Plugins &Folder in File Manager")}));
    EXPECT_FALSE(isEnabled({"Plugins", "No Plugins Loaded"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Reload Plugins"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Reveal Plugins Folder in File Manager"}));
    EXPECT_EQ(titles(), titles()) << "opening it again makes the same menu";
}

} // namespace
