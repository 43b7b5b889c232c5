#pragma once

#include "Core/Documents/DocumentHighlighting.h"
#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"

#include "KeywordHighlighting.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Real editor sessions of files, shown in one pane: what a plug-in finds in front of it.
class ShownNotesSessions {
public:
    // From a test's SetUp, once its private home is in place: real sessions and highlighting.
    static void install()
    {
        AppSettings::resetSharedForTesting();
        KeywordHighlighting::install();
        EditorSession::installAsDocumentSessions();
    }

    // From a test's TearDown: the documents go, and what `install` put in place.
    void uninstall()
    {
        documents.clear();
        DocumentSession::setFactory({});
        DocumentHighlighting::setFactory({});
        AppSettings::resetSharedForTesting();
    }

    // The session of the file `path`, written with `text`, shown, with `selected` selected.
    EditorSession &open(const QString &path, const QString &text, TextRange selected = {})
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        auto opened = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
        EXPECT_TRUE(opened.has_value());
        documents.push_back(std::move(*opened));
        EditorSession *session = EditorSession::in(*documents.back(), m_pane);
        session->containerView()->resize(500, 300);
        session->containerView()->show();
        QCoreApplication::processEvents();
        session->textView()->setSelectedRange(selected);
        return *session;
    }

    std::vector<std::unique_ptr<EditorDocument>> documents;

private:
    QUuid m_pane = QUuid::createUuid();
};
