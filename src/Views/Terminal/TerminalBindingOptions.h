#pragma once

#include "Core/Folders/WorkspaceFolder.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class EditorDocument;
class QLabel;
class QVBoxLayout;
class TerminalBindingOptionButton;

// The scrolling list of what a new terminal can be bound to: a prompt, then the document and
// the folders offered, each a choice that runs its callback when clicked, or a message when
// there is nothing to offer. It knows nothing of terminals: the terminal panel's chooser and
// the agent panel each give it their own texts (once, when it is made) and callbacks, and hand
// it the document and folders to offer whenever those change.
//
// Once it has the keyboard, Up and Down move between the choices, Return picks one and Escape
// announces `cancelled`; what cancelling means, and where the keyboard goes back to, is for
// whoever shows the list.
class TerminalBindingOptions : public QScrollArea {
    Q_OBJECT

public:
    struct Texts {
        // The question above the choices.
        QString prompt;
        // The second line of the document's choice.
        QString documentDetail;
        // The second line of each folder's choice.
        std::function<QString(const WorkspaceFolder &)> folderDetail;
        // Shown in place of the choices when there is nothing to offer.
        QString emptyMessage;
    };

    TerminalBindingOptions(Texts texts, std::function<void(EditorDocument &)> chooseDocument,
                           std::function<void(const WorkspaceFolder &)> chooseFolder, QWidget *parent = nullptr);

    // Offers `document` (none: no document choice) and `folders`, in that order. The choices
    // are rebuilt only when what they show changed.
    void setChoices(EditorDocument *document, const QList<WorkspaceFolder> &folders);

    // The choices shown, the document's first.
    QList<TerminalBindingOptionButton *> choices() const;
    bool showsEmptyMessage() const;
    const Texts &texts() const { return m_texts; }
    // Gives the keyboard to the first choice, or to the list itself when it offers none.
    void takeKeyboard();
    // A choice, or the list itself, has the keyboard.
    bool hasKeyboard() const;

signals:
    void cancelled();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What the choices show, to tell whether they need rebuilding.
    struct Shown {
        EditorDocument *document = nullptr;
        QString documentName;
        QList<WorkspaceFolder> folders;

        friend bool operator==(const Shown &, const Shown &) = default;
    };

    void rebuild();
    // Up and Down from the choice at `index`; false for other keys.
    bool moveKeyboard(qsizetype index, int key);
    TerminalBindingOptionButton *addChoice(const QString &symbol, const QString &title, const QString &detail);

    Texts m_texts;
    std::function<void(EditorDocument &)> m_chooseDocument;
    std::function<void(const WorkspaceFolder &)> m_chooseFolder;
    QVBoxLayout *m_column;
    QLabel *m_emptyMessage;
    QList<TerminalBindingOptionButton *> m_choices;
    QPointer<EditorDocument> m_document;
    std::optional<Shown> m_shown;
};
