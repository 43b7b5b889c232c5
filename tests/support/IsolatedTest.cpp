#include "support/IsolatedTest.h"

#include "support/TestEnvironment.h"

#include "Platform/UserDefaults.h"

void IsolatedTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    TestEnvironment::redirectUserFolders(m_root.path());
    // Shared settings made before now read another folder; the next use reads this test's.
    UserDefaults::resetForTesting();
}

void IsolatedTest::TearDown()
{
    // While the test's folder still exists, so their last writes land there and not elsewhere.
    UserDefaults::resetForTesting();
}

QString IsolatedTest::pathFor(const QString &relative) const
{
    return m_root.path() + QLatin1Char('/') + relative;
}
