#include "support/IsolatedTest.h"

#include "support/TestEnvironment.h"

void IsolatedTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    TestEnvironment::redirectUserFolders(m_root.path());
}

void IsolatedTest::TearDown()
{
}

QString IsolatedTest::pathFor(const QString &relative) const
{
    return m_root.path() + QLatin1Char('/') + relative;
}
