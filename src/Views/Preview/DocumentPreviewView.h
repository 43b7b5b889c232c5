#pragma once

#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/PluginPreviewProvider.h"
#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"
#include "Views/Preview/PreviewRestore.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class PreviewDocumentView;
class PreviewFigureView;
class QStackedLayout;
class TextChangeDebounce;
class QFileInfo;
class Workspace;

// The rendered preview of one document in one editor pane. It asks the window to render the
// document's whole text through the plug-in's preview when it is first shown, when it is given
// another document, 0.35 s after that document's text stops changing and when plug-in panels
// are asked to refresh; a change of theme or editor font only redraws what it has. Preview and
// text share the scroll anchor of the document's session in the pane.
class DocumentPreviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 pauseMs = 350;

    DocumentPreviewView(Workspace &workspace, EditorDocument &document, const QUuid &paneID,
                        const PluginPreviewProvider &provider, QWidget *parent = nullptr);
    ~DocumentPreviewView() override;

    // Shows another document (side by side, the tab changed): renders it and restores its place.
    // The same document again changes nothing.
    void setDocument(EditorDocument &document, const PluginPreviewProvider &provider);

    EditorDocument *document() const { return m_document; }
    const QUuid &paneID() const { return m_paneID; }
    const QList<PreviewNode> &nodes() const { return m_nodes; }
    // The view that shows the blocks, or the figure filling the pane; the other is null.
    PreviewDocumentView *documentView() const { return m_documentView; }
    PreviewFigureView *figureView() const { return m_figureView; }
    // The pause after typing, for tests that step through time.
    TextChangeDebounce &textPause() const { return *m_pause; }

    // Gives the keyboard to what the pane shows: the text, or the figure filling it.
    void takeKeyboard();

    // What the pane draws with: the theme in force, the editor font and one point more for
    // body text, and links relative to the file's folder.
    static PreviewStyle styleFor(const EditorDocument &document);
    // Acts on a clicked link: an existing regular file in `documentFolder` or below it opens in
    // the window, web and mail links go to the desktop; the answer says whether anything
    // happened. Without a folder no file opens.
    static bool openLink(Workspace &workspace, const QUrl &url, const QString &documentFolder);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh(bool restoringPosition);
    void present();
    void noteTopBlock(int index);
    // Whether `item` lies in `folder` or below it, their links resolved.
    static bool liesIn(const QFileInfo &item, const QString &folder);
    // Beside the text, the block that holds the caret comes to the top when the caret moves
    // into another block.
    void followCaret();

    Workspace &m_workspace;
    QPointer<EditorDocument> m_document;
    QUuid m_paneID;
    PluginPreviewProvider m_provider;
    QList<PreviewNode> m_nodes;
    std::optional<PreviewRestore> m_restore;
    // The block the caret was last in, side by side.
    std::optional<qsizetype> m_caretBlock;
    bool m_rendered = false;
    TextChangeDebounce *m_pause;
    QStackedLayout *m_stack;
    PreviewDocumentView *m_documentView = nullptr;
    PreviewFigureView *m_figureView = nullptr;
};
