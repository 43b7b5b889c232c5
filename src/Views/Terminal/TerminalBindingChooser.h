#pragma once

#include "Core/Folders/WorkspaceFolder.h"
#include "Platform/NextTurn.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class EditorDocument;
class QLabel;
class TerminalBindingOptions;
class TerminalHeaderButton;
class TerminalSession;
class Workspace;

// What the terminal panel shows where a terminal is still to come: a slim header and the list
// of what the new terminal can be bound to, the active document and the window's folders.
// A choice starts (or, for the panel's first terminal, reuses) the terminal through the
// window's controller and focuses it; the controller then stops asking and the panel shows the
// terminal. The list follows the active document, the window's folders and the controller.
// Escape in the list goes back to the terminals, or, for the first terminal, hides the panel;
// then `cancelled` tells the panel to give the keyboard back to where it was.
class TerminalBindingChooser : public QWidget {
    Q_OBJECT

public:
    enum class Kind {
        first,      // the group on screen has no terminal yet
        additional, // the controller asks what a further terminal is bound to
        split,      // the controller asks what the new pane of a split shows
    };

    static constexpr int headerHeight = 26;

    TerminalBindingChooser(Kind kind, Workspace &workspace, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The title of a kind's header.
    static QString title(Kind kind);
    // `url`'s path with the home folder written as "~", for folder texts.
    static QString shortPath(const QUrl &url);

    TerminalBindingOptions &options() const { return *m_options; }
    // Back to the terminals; none for the first terminal, which has nothing to go back to.
    TerminalHeaderButton *backButton() const { return m_back; }
    TerminalHeaderButton *hideButton() const { return m_hide; }

signals:
    void cancelled();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeHeader();
    void tintSymbol();
    void refresh();
    void chooseDocument(EditorDocument &document);
    void chooseFolder(const WorkspaceFolder &folder);
    void goBack();
    void cancel();
    void hidePanel();

    Kind m_kind;
    Workspace &m_workspace;
    QLabel *m_symbol = nullptr;
    TerminalBindingOptions *m_options = nullptr;
    TerminalHeaderButton *m_back = nullptr;
    TerminalHeaderButton *m_hide = nullptr;
    // The document whose name the list shows, watched for renames.
    QPointer<EditorDocument> m_watchedDocument;
    NextTurn m_refresh;
};
