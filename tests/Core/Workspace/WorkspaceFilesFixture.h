#pragma once

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"
#include "WorkspaceTestParts.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include "FakeSession.h"

#include <QFile>
#include <QList>

#include <deque>
#include <memory>
#include <optional>

// Answers a window's questions from a script of button titles, in order, and keeps every
// alert it was shown. An alert the script has no answer for gets its last button (the one
// that cancels), as nobody being there would.
class ScriptedAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        shown << alert;
        if (whilePresenting)
            whilePresenting(alert);
        if (answers.empty())
            return int(alert.buttons.size()) - 1;
        const QString answer = answers.front();
        answers.pop_front();
        const qsizetype index = alert.buttons.indexOf(answer);
        EXPECT_GE(index, 0) << "no button " << answer.toStdString() << " in " << alert.messageText.toStdString();
        return int(std::max<qsizetype>(index, 0));
    }

    // The message texts shown so far, in order.
    QStringList messages() const
    {
        QStringList texts;
        for (const Alert &alert : shown)
            texts << alert.messageText;
        return texts;
    }
    // What the errors among them said: a report carries its message alone.
    QStringList errors() const
    {
        QStringList texts;
        for (const Alert &alert : shown)
            if (alert.informativeText.isEmpty())
                texts << alert.messageText;
        return texts;
    }

    std::deque<QString> answers;
    QList<Alert> shown;
    std::function<void(const Alert &)> whilePresenting;
};

// Chooses files for a window's panels from a script; a panel without a scripted choice is
// cancelled. Keeps every panel it was shown.
class ScriptedPanels : public FilePanelPresenter {
public:
    QList<QUrl> chooseFilesToOpen(const OpenPanel &panel) override
    {
        openPanels << panel;
        if (filesToOpen.empty())
            return {};
        QList<QUrl> chosen = filesToOpen.front();
        filesToOpen.pop_front();
        return chosen;
    }

    QList<QUrl> chooseFolders(const FolderPanel &) override { return {}; }

    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override
    {
        savePanels << panel;
        if (saveLocations.empty())
            return std::nullopt;
        std::optional<QUrl> chosen = saveLocations.front();
        saveLocations.pop_front();
        return chosen;
    }

    std::optional<QUrl> chooseItem(const ItemPanel &panel) override
    {
        itemPanels << panel;
        if (items.empty())
            return std::nullopt;
        std::optional<QUrl> chosen = items.front();
        items.pop_front();
        return chosen;
    }

    std::deque<QList<QUrl>> filesToOpen;
    std::deque<std::optional<QUrl>> saveLocations;
    std::deque<std::optional<QUrl>> items;
    QList<OpenPanel> openPanels;
    QList<SavePanel> savePanels;
    QList<ItemPanel> itemPanels;
};

// A window model over the test's own folders, whose questions and panels are answered by
// script, and whose documents make `FakeSession`s.
class WorkspaceFilesTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        DocumentSession::setFactory([](EditorDocument &, const QUuid &paneID) {
            return std::make_unique<FakeSession>(paneID);
        });
        // After the defaults were reset: the store keeps the defaults it was made with.
        bookmarks = makeTestBookmarkStore();
        workspace = make();
    }

    void TearDown() override
    {
        workspace.reset();
        bookmarks.reset();
        DocumentSession::setFactory({});
        // The settings were made over this test's defaults, which go now; so does their pending
        // upkeep of the recent files.
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    std::unique_ptr<Workspace> make()
    {
        auto made = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        // No symbol run may outlive the test: another test replaces the extractor they call.
        made->symbols().setRunner([](std::function<void()>) {});
        made->setAlertPresenter(&alerts);
        made->setFilePanelPresenter(&panels);
        return made;
    }

    // Writes `bytes` to a file of the test's folder and returns its URL.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        return QUrl::fromLocalFile(writeTestFile(pathFor(name), bytes));
    }

    static QByteArray read(const QUrl &url)
    {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Types at the end of the document, as a pane would.
    static void type(EditorDocument &document, const QString &text)
    {
        ASSERT_TRUE(document.textStorage().replaceCharacters({document.textStorage().length(), 0}, text));
        document.refreshDirtyState();
    }

    // A file opened in the window, with no question expected.
    EditorDocument *opened(const QString &name, const QByteArray &bytes)
    {
        EditorDocument *document = workspace->open(write(name, bytes));
        EXPECT_NE(document, nullptr) << alerts.errors().join(QStringLiteral(" | ")).toStdString();
        return document;
    }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    ScriptedAlerts alerts;
    ScriptedPanels panels;
    std::unique_ptr<Workspace> workspace;
};
