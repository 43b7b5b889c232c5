#pragma once

#include "Core/EditorTools/EditorContextTools.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/WorkspaceFixture.h"

#include "Platform/Json.h"
#include "support/ValuePrinting.h"
#include "Text/TextView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <expected>

// A pane's session that edits through a real text view over the document's storage and undo
// history, as the editor's own does: asked first, one undo step, named.
class TextViewSession : public FakeSession {
public:
    TextViewSession(EditorDocument &document, const QUuid &paneID)
        : FakeSession(paneID), view(&document.textStorage(), &document.documentUndoManager())
    {
        view.setEditable(document.isEditable());
        QObject::connect(&view, &TextView::textChanged, &document, &EditorDocument::refreshDirtyState);
    }

    bool replace(TextRange range, const QString &text, const QString &actionName) override
    {
        return view.replaceCharacters(range, text, actionName);
    }
    void setEditable(bool editable) override { view.setEditable(editable); }
    qsizetype columnSelectionRangeCount() const override { return columnRanges; }

    TextView view;
    qsizetype columnRanges = 1;
};

// A window whose panes edit through `TextViewSession`s, with helpers that call its tools the
// way the server does.
class EditorToolsFixture : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // Opening a file notes it among the recent files, in this test's own settings.
        AppSettings::resetSharedForTesting();
        DocumentSession::setFactory([](EditorDocument &document, const QUuid &paneID) {
            return std::make_unique<TextViewSession>(document, paneID);
        });
    }

    void TearDown() override
    {
        WorkspaceFixture::TearDown();
        AppSettings::resetSharedForTesting();
    }

    // Writes `text` to `relative` under the test's root and returns the path.
    QString writeFile(const QString &relative, const QString &text)
    {
        const QString path = pathFor(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    // The file opened in the window as the user would, in front.
    EditorDocument &openFile(const QString &path)
    {
        EditorDocument *document = workspace->open(QUrl::fromLocalFile(path));
        EXPECT_NE(document, nullptr) << path.toStdString();
        return *document;
    }

    // An untitled buffer holding `text`, in front.
    EditorDocument &untitled(const QString &text, const QString &name = QString())
    {
        EditorDocument &document = addDocument(name);
        (void)document.textStorage().replaceCharacters({0, 0}, text);
        workspace->showInActivePane(document);
        return document;
    }

    std::expected<QJsonObject, EditorContextTools::Failure> call(const QString &tool, const QJsonObject &arguments = {})
    {
        return EditorContextTools::call(tool, arguments, *workspace);
    }

    // The answer of a call that must succeed.
    QJsonObject answer(const QString &tool, const QJsonObject &arguments = {})
    {
        const auto result = call(tool, arguments);
        EXPECT_TRUE(result.has_value()) << tool.toStdString() << ": "
                                        << (result ? "" : result.error().message().toStdString());
        return result.value_or(QJsonObject());
    }

    // The message of a call that must fail.
    QString failure(const QString &tool, const QJsonObject &arguments = {})
    {
        const auto result = call(tool, arguments);
        EXPECT_FALSE(result.has_value()) << tool.toStdString() << " answered "
                                         << (result ? Json::writeCompact(*result).toStdString() : "");
        return result ? QString() : result.error().message();
    }

    static QString diskText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString tabId(const EditorDocument &document)
    {
        return document.id().toString(QUuid::WithoutBraces).toUpper();
    }
};
