#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// Base fixture for any test that touches settings or files: each test gets its own HOME,
// XDG folders and temporary folder, and starts from empty user defaults.
class IsolatedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's private root folder; HOME is `root()/home`.
    QString root() const { return m_root.path(); }
    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    // A path inside the test's root, made from a relative one.
    QString pathFor(const QString &relative) const;

private:
    QTemporaryDir m_root{TestEnvironment::processRoot() + QStringLiteral("/test-XXXXXX")};
};
