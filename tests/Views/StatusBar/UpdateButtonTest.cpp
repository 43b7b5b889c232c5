/*
 * Runs the update button against a real AppUpdateChecker whose offer, if there is one, comes from
 * a manifest file in a cache folder under the test's control. offering() writes that file, sets up
 * the checker and restores the cached release; a button built on it afterwards shows the offer
 * and, on a click, runs the registered update command on its target.
 */
#include "Views/StatusBar/UpdateButton.h"

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateAction.h"
#include "Platform/CommandRegistry.h"
#include "Platform/UserDefaults.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class UpdateButtonTest : public IsolatedTest {
protected:
    // An updater that offers release 2.2 from its cache, before any request.
    std::unique_ptr<AppUpdateChecker> offering(bool cached)
    {
        if (cached) {
            const QJsonObject manifest {{u"version"_qs, u"2.2"_qs}, {u"build"_qs, u"1"_qs}, {u"sha256"_qs, QString(64, u'a')},
                                        {u"sizeBytes"_qs, 10}, {u"size"_qs, u"10 bytes"_qs},
                                        {u"url"_qs, u"https://halvenor.app/r/2.2.tar.xz"_qs}};
            writeTestFile(pathFor(u"cache/last-release.json"_qs), QJsonDocument(manifest).toJson());
        }
        UpdateSettings settings = UpdateSettings::builtIn();
        settings.downloadHost = u"halvenor.app"_qs;
        settings.publicKey = QString::fromLatin1(QByteArray(QByteArray("Ed") + QByteArray(40, 'k')).toBase64());
        AppUpdateChecker::Options options;
        options.defaults = &UserDefaults::standard();
        options.cacheDirectory = pathFor(u"cache"_qs);
        options.settings = settings;
        auto updates = std::make_unique<AppUpdateChecker>(options);
        // The manifest has to be on disk by now: this call turns it into an offer, and the tests
        // build the button only after it returns.
        updates->restoreCachedRelease();
        return updates;
    }

    QTimer target;
};

} // namespace

TEST_F(UpdateButtonTest, showsTheOfferedReleaseAndRunsTheUpdateCommandOnItsTarget)
{
    int performed = 0;
    // Registered for QTimer, the type of `target`, so the command can run on it and the click can
    // be counted.
    CommandRegistry::shared().add(Command::on<QTimer>(UpdateAction::commandId, u"&Update Halvenor"_qs, {},
                                                      [&performed](QTimer &) { ++performed; }));
    // Declared ahead of the button, which is given a reference to it, so the button is destroyed
    // first.
    const std::unique_ptr<AppUpdateChecker> updates = offering(true);
    UpdateButton button(*updates, target);
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.text(), u"Update"_qs);
    EXPECT_EQ(button.toolTip(), u"Update to Halvenor 2.2"_qs);
    EXPECT_TRUE(button.isEnabled());
    button.click();
    EXPECT_EQ(performed, 1);
}

TEST_F(UpdateButtonTest, isHiddenWhileNothingIsOffered)
{
    const std::unique_ptr<AppUpdateChecker> updates = offering(false);
    UpdateButton button(*updates, target);
    EXPECT_TRUE(button.isHidden());
}
