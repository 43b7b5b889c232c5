#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <gtest/gtest.h>

namespace {

using UserDefaultsRegistryTest = IsolatedTest;

// A shared object of a higher layer made over the shared settings goes before them, the last
// made first (it may use one made before it), while it can still write to them; and only once.
TEST_F(UserDefaultsRegistryTest, WhatKeepsTheSharedInstancesGoesFirstNewestFirstAndOnce)
{
    QStringList gone;
    UserDefaults::dropWithShared([&gone] { gone << QStringLiteral("older"); });
    UserDefaults::dropWithShared([&gone] {
        gone << QStringLiteral("newer");
        UserDefaults::standard().setString(QStringLiteral("as it went"), QStringLiteral("last"));
    });
    UserDefaults::standard().setString(QStringLiteral("before"), QStringLiteral("first"));

    UserDefaults::resetForTesting();
    EXPECT_EQ(gone, (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("last")), QStringLiteral("as it went"));
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("first")), QStringLiteral("before"));

    UserDefaults::resetForTesting();
    EXPECT_EQ(gone.size(), 2);
}

} // namespace
