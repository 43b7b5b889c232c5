#pragma once

#include "Views/Vault/VaultTextEditor.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class VaultController;

// What the unlocked vault shows: the list of its documents, the selected one's name and text,
// and under them the Documents and Security menus and the auto-lock delay. The note's editor
// is made for the note it shows and taken down when another is selected.
class VaultNotesScreen : public QWidget {
    Q_OBJECT

public:
    // `commandTarget`: what the menus' commands act on, the vault window.
    VaultNotesScreen(VaultController &vault, QObject *commandTarget, QWidget *parent = nullptr);

    void refresh();
    // Empties the shown note's editor and its undo, on the controller's behalf.
    void clearNoteEditor();
    // Gives the keyboard to the note's text, or with no note to "New Document".
    void focusNote();

    QListWidget *list() const { return m_list; }
    VaultTextEditor *editor() const { return m_editor; }
    QLineEdit *titleField() const { return m_title; }
    QPushButton *documentsButton() const { return m_documents; }
    QPushButton *securityButton() const { return m_security; }
    QComboBox *idlePicker() const { return m_idlePicker; }
    // The ids the menus offer now, an empty one for a separator.
    QStringList documentsItems() const;
    QStringList securityItems() const;

private:
    QWidget *makeSidebar();
    QWidget *makeBottomBar();
    QWidget *makeEmptyPane();
    QPushButton *menuButton(const QString &title, const QString &name, std::function<QStringList()> items);
    void refreshList();
    void refreshPane();
    void showNote(const QUuid &id);
    void listSelectionChanged();

    VaultController &m_vault;
    QObject *m_commandTarget;
    QListWidget *m_list = nullptr;
    QToolButton *m_trash = nullptr;
    QStackedWidget *m_pane = nullptr;
    QWidget *m_emptyPane = nullptr;
    QPushButton *m_emptyNewDocument = nullptr;
    QWidget *m_notePane = nullptr;
    QLineEdit *m_title = nullptr;
    QPointer<VaultTextEditor> m_editor;
    QPushButton *m_documents = nullptr;
    QPushButton *m_security = nullptr;
    QComboBox *m_idlePicker = nullptr;
    // The notes listed, to tell a note just added from one the person went back to.
    QList<QUuid> m_listed;
    bool m_refreshing = false;
};
