/*
 * Checks how environment variables override the built-in release site, public key and certificate
 * authorities, and what happens to values that cannot be used.
 */
#include "Core/Updates/UpdateSettings.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include "../Plugins/TestCertificates.h"

#include <gtest/gtest.h>

namespace {

class UpdateSettingsTest : public IsolatedTest {};

} // namespace

TEST_F(UpdateSettingsTest, theEnvironmentMayNameAnotherHttpsSiteKeyAndAuthority)
{
    const QString authority = pathFor(u"authority.pem"_qs);
    writeTestFile(authority, TestCertificates::makeAuthority().certificate.toPem());
    struct Case {
        QString manifest;
        QString expectedHost;
    };
    // The first row also shows that the host is compared in lower case, as QUrl gives it. The
    // others lack https, a host or both, and keep the built-in site.
    const QList<Case> cases = {
        {u"https://LocalHost:8443/quenby/latest/release.json"_qs, u"localhost"_qs},
        {u"http://localhost:8443/release.json"_qs, UpdateSettings::builtIn().downloadHost},
        {u"https:///release.json"_qs, UpdateSettings::builtIn().downloadHost},
        {u"not a url"_qs, UpdateSettings::builtIn().downloadHost},
    };
    for (const Case &test : cases) {
        QProcessEnvironment environment;
        environment.insert(u"HALVENOR_RELEASE_MANIFEST"_qs, test.manifest);
        environment.insert(u"HALVENOR_RELEASE_PUBLIC_KEY"_qs, u"RWQkey"_qs);
        environment.insert(u"HALVENOR_RELEASE_CA"_qs, authority);
        const UpdateSettings settings = UpdateSettings::withEnvironment(UpdateSettings::builtIn(), environment);
        EXPECT_EQ(settings.downloadHost, test.expectedHost) << test.manifest.toStdString();
        EXPECT_EQ(settings.manifestUrl.host(), test.expectedHost) << test.manifest.toStdString();
        // The key and the authority apply in every row, even where the manifest address is
        // refused, so each variable is judged by itself.
        EXPECT_EQ(settings.publicKey, u"RWQkey"_qs);
        EXPECT_EQ(settings.extraAuthorities.size(), 1);
    }
    // An authority file that cannot be read adds nothing, and the settings are still made.
    QProcessEnvironment unreadable;
    unreadable.insert(u"HALVENOR_RELEASE_CA"_qs, pathFor(u"missing.pem"_qs));
    EXPECT_TRUE(UpdateSettings::withEnvironment(UpdateSettings::builtIn(), unreadable).extraAuthorities.isEmpty());
    EXPECT_EQ(UpdateSettings::withEnvironment(UpdateSettings::builtIn(), {}).manifestUrl, UpdateSettings::builtIn().manifestUrl);
}
