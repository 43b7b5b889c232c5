#pragma once

#include "LocalPageServer.h"

#include "WebImport/PageCapture.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <memory>

// A private page that loads from a server on 127.0.0.1, as the import window's does, and
// captures it with the program's script.
class WebEnginePageFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    void SetUp() override;
    void TearDown() override;

    // Loads `path` from the server and awaits its end; false when it failed.
    bool load(const QString &path);
    // Runs `script` in the page's own world and awaits it.
    void runInPage(const QString &script);
    PageCapture::Outcome capture(const QJsonObject &options);

    LocalPageServer server;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEnginePage> page;
};
