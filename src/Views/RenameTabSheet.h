#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class EditorDocument;
class QLineEdit;
class Workspace;

// The sheet that names an untitled tab: the name the tab shows and the one Save As offers.
// Return (in the field or on Rename) renames; Escape or Cancel closes without a change.
class RenameTabSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize size{380, 170};

    RenameTabSheet(Workspace &workspace, EditorDocument &document, std::function<void()> dismiss,
                   QWidget *parent = nullptr);

    // Shows the sheet over the front window, for an untitled document only.
    static void present(Workspace &workspace, EditorDocument &document);

    QLineEdit *field() const { return m_field; }
    // Gives the document the typed name (a blank one changes nothing) and closes.
    void rename();

private:
    QPointer<Workspace> m_workspace;
    QPointer<EditorDocument> m_document;
    std::function<void()> m_dismiss;
    QLineEdit *m_field;
    bool m_isDone = false;
};
