#pragma once

#include "Core/Find/FindOptions.h"
#include "Core/Find/SearchScope.h"
#include "Views/Find/FindInFilesActions.h"
#include "Views/Find/FindStatusLine.h"

#include <QWidget>

#include <functional>

class FindState;
class HeadElidedLabel;
class QAbstractButton;
class QCheckBox;

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Workspace;

// The find and replace form of a window, shown in the floating find dialog: the scope, the
// query and the replacement, the command buttons of the scope, the folder searched in files,
// the switches and the status line. It edits the window's `FindState` and runs the window's
// commands; it keeps nothing of its own but the keyboard focus. A focus request (find invoked
// again) puts the keyboard in the query field with the query selected. Esc hides the find.
class FindBarView : public QWidget {
    Q_OBJECT

public:
    explicit FindBarView(Workspace &workspace, FindInFilesActions actions = {}, QWidget *parent = nullptr);

    // The controls, for the window's tests.
    QLineEdit *queryField() const { return m_query; }
    QLineEdit *replacementField() const { return m_replacement; }
    QLineEdit *filterField() const { return m_filter; }
    QAbstractButton *scopeButton(SearchScope scope) const;
    QCheckBox *replaceCheck() const { return m_showsReplace; }
    QWidget *replaceRow() const { return m_replaceRow; }
    QWidget *folderRow() const { return m_folderRow; }
    QLabel *statusLabel() const { return m_status->label(); }
    HeadElidedLabel *scopeLabel() const { return m_scope; }
    QProgressBar *spinner() const { return m_spinner; }
    // The push button titled `title`, or none.
    QPushButton *button(const QString &title) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeScopePicker();
    QWidget *makeFindRow();
    QWidget *makeCommandRow();
    QWidget *makeReplaceRow();
    QWidget *makeFolderRow();
    QWidget *makeOptionsRow();
    QPushButton *makeButton(const QString &title, QWidget *parent, std::function<void()> action);
    QCheckBox *makeOptionCheck(const QString &title, bool FindOptions::*option, QWidget *parent);

    void findFromQueryField();
    // Puts the keyboard in the query field on the next turn, with the query selected.
    void takeKeyboardSoon();
    void refresh();

    Workspace &m_workspace;
    FindState &m_find;
    const FindInFilesActions m_actions;

    QAbstractButton *m_thisFile = nullptr;
    QAbstractButton *m_inFiles = nullptr;
    QLineEdit *m_query = nullptr;
    QCheckBox *m_showsReplace = nullptr;
    QWidget *m_fileCommands = nullptr;
    QWidget *m_filesCommands = nullptr;
    QPushButton *m_findAll = nullptr;
    QWidget *m_replaceRow = nullptr;
    QLineEdit *m_replacement = nullptr;
    QWidget *m_fileReplaceButtons = nullptr;
    QPushButton *m_replaceInFiles = nullptr;
    QWidget *m_folderRow = nullptr;
    HeadElidedLabel *m_scope = nullptr;
    QPushButton *m_folderButton = nullptr;
    QLineEdit *m_filter = nullptr;
    QWidget *m_fileOptions = nullptr;
    QProgressBar *m_spinner = nullptr;
    // Room for a count and for most errors; a longer report shows whole in the tooltip.
    static constexpr int statusLines = 2;
    FindStatusLine *m_status = nullptr;
};
