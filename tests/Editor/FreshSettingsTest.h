#pragma once

#include "Core/Settings/AppSettings.h"
#include "support/IsolatedTest.h"

// The settings are the application's: a fresh set, in a private home of its own, and no
// proxy reconsidered when they change.
class FreshSettingsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::setProxyReconsiderForTesting([] {});
        AppSettings::resetSharedForTesting();
    }
    void TearDown() override
    {
        AppSettings::resetSharedForTesting();
        AppSettings::setProxyReconsiderForTesting({});
        IsolatedTest::TearDown();
    }
};
