// The vault window's screens as a person sees them, into the build folder's screenshots/.
#include "VaultWindowFixture.h"

#include <QCoreApplication>
#include <QDir>

namespace {

class VaultScreenshotTest : public VaultWindowFixture {
protected:
    // Settles first so the grab shows the finished screen, then writes a file such as
    // vault-welcome.png, replacing that of an earlier run.
    void save(const QString &name)
    {
        settleView();
        const QString folder = QCoreApplication::applicationDirPath() + u"/../screenshots"_qs;
        QDir().mkpath(folder);
        const QImage picture = window().grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(folder + u"/vault-"_qs + name + u".png"_qs)) << name.toStdString();
    }
};

TEST_F(VaultScreenshotTest, EachScreen)
{
    window();
    save(u"welcome"_qs);
    controller->beginCreate();
    save(u"create"_qs);
    // Leaves the create screen before a vault is opened; the remaining screens then follow in
    // order, from locked to unlocked to recovery.
    controller->setCreating(false);
    openLocked({note(u"Shopping"_qs, u"Bread\nCoffee\n"_qs), note(u"Ideas"_qs, u"A vault for notes.\n"_qs)});
    save(u"unlock"_qs);
    typeUnlock(vaultPassword);
    save(u"notes"_qs);
    controller->recovery();
    save(u"recovery"_qs);
}

} // namespace
