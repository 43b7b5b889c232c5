#pragma once

#include "Core/Workspace/TextChangeDebounce.h"
#include "Platform/NextTurn.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class EditorDocument;
class EditorSession;
class QLabel;
class QMenu;
class QToolButton;
class Workspace;

// The status bar's row for one document as one pane shows it: the document's language, length
// and line count, the pane's caret and selection, the document's typing mode, read-only state,
// line ending and encoding. The labels of language, line ending and encoding open menus that
// change those settings of the shown document; the two buttons flip the typing mode and the
// read-only state.
//
// Every figure comes from what the document and the pane's editor session have already
// published (the document's counts are kept edit by edit), so a refresh costs the same for a
// huge file as for a small one; changes are gathered into at most one refresh per turn of the
// event loop. The caret's figures, which change with every keystroke, are drawn at most every
// `figureInterval` while they keep changing: the first change at once, the last one always.
class StatusBarContent : public QWidget {
    Q_OBJECT

public:
    // No one reads figures faster than this (ms); drawing them costs a keystroke as much as
    // drawing the edited row does.
    static constexpr int figureInterval = 100;

    explicit StatusBarContent(Workspace &workspace, QWidget *parent = nullptr);

    EditorDocument *document() const;
    // The editor session whose caret and selection the row shows.
    EditorSession *session() const;
    // Shows `document` at once, with the caret and selection of `session` (the document's
    // editor in the pane that shows it; none for a document shown without an editor, whose
    // caret stands at its start), and follows the changes of both from then on; no document
    // shows nothing.
    void setDocument(EditorDocument *document, EditorSession *session);

    // "length: N   lines: M": UTF-16 units, and the line starts the line index holds.
    QString lengthText() const;
    // "Ln: l   Col: c   Sel: s | r": the main selection's units and the lines it spans.
    QString caretText() const;

    // The elements, in the order they stand in the bar.
    QToolButton *languageButton() const { return m_language; }
    QLabel *lengthLabel() const { return m_length; }
    QLabel *caretLabel() const { return m_caret; }
    QToolButton *typingModeButton() const { return m_typingMode; }
    QToolButton *readOnlyButton() const { return m_readOnly; }
    QToolButton *lineEndingButton() const { return m_lineEnding; }
    QToolButton *encodingButton() const { return m_encoding; }
    // Whether a change is waiting to be shown.
    bool isRefreshPending() const { return m_refresh.isPending() || m_figureDelay->isPending(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    QToolButton *makeMenuButton(const QString &name, const QString &help, void (StatusBarContent::*fill)(QMenu &));
    QToolButton *makeButton(const QString &name, void (StatusBarContent::*click)());
    void fillLanguageMenu(QMenu &menu);
    void fillLineEndingMenu(QMenu &menu);
    void fillEncodingMenu(QMenu &menu);
    void flipTypingMode();
    void flipReadOnly();
    void observe();
    void requestFigures();
    void refresh();
    void refreshColours();
    void releaseFigureSizes();

    Workspace &m_workspace;
    QPointer<EditorDocument> m_document;
    QPointer<EditorSession> m_session;
    QList<QMetaObject::Connection> m_observations;
    QToolButton *m_language;
    QLabel *m_length;
    QLabel *m_caret;
    QToolButton *m_typingMode;
    QToolButton *m_readOnly;
    QToolButton *m_lineEnding;
    QToolButton *m_encoding;
    QList<QWidget *> m_dividers;
    // The longest figure texts the labels were sized for.
    qsizetype m_lengthMeasured = 0;
    qsizetype m_caretMeasured = 0;
    // The overwrite and read-only flags the colours were last chosen for.
    std::optional<std::pair<bool, bool>> m_colouredFlags;
    // Whether the next refresh looks at more than the figures: a published property of the
    // document changed, or another document or session is shown (the figures change with every
    // keystroke, the rest seldom).
    bool m_refreshAll = true;
    NextTurn m_refresh;
    // When the figures were last shown, and the wait for the next time they may be.
    QElapsedTimer m_figuresShown;
    TextChangeDebounce *m_figureDelay = nullptr;
};
