#pragma once

#include "Core/Find/FindOptions.h"
#include "Core/Find/SearchScope.h"
#include "Views/Find/FindInFilesActions.h"
#include "Views/Find/FindStatusLine.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class FindState;
class HeadElidedLabel;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Workspace;

// The small find and replace box of a window, in one of two places: laid over the active
// editor pane as its find bar (`inFiles` false, scope "This File"), or at the top of the
// sidebar's search results (`inFiles` true, scope "In Files"). Both edit the window's one
// `FindState` and run the window's find commands; the box keeps nothing of its own but the
// keyboard focus. Its status line shows only what a search of its own scope reported.
class CompactSearchView : public QWidget {
    Q_OBJECT

public:
    CompactSearchView(Workspace &workspace, bool inFiles, FindInFilesActions actions = {}, QWidget *parent = nullptr);

    bool inFiles() const { return m_inFiles; }
    SearchScope ownScope() const { return m_inFiles ? SearchScope::inFiles : SearchScope::currentFile; }

    // Whether the find bar belongs over pane `paneID` now: the pane is the window's active one,
    // the find is shown in the current file, and the find dialog is not preferred.
    static bool belongsOverPane(const Workspace &workspace, const QUuid &paneID);

    // Return in the query field: sets the box's own scope, then finds the next match here or
    // runs find in files there.
    void search();

    // The controls, for the window's tests.
    QLineEdit *queryField() const { return m_query; }
    QLineEdit *replacementField() const { return m_replacement; }
    QLineEdit *filterField() const { return m_filter; }
    QToolButton *replaceToggle() const { return m_replaceToggle; }
    QWidget *replaceRow() const { return m_replaceRow; }
    QLabel *statusLabel() const { return m_status->label(); }
    QToolButton *optionsButton() const { return m_optionsButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeQueryRow();
    QWidget *makeReplaceRow();
    QWidget *makeOptionsRow();
    QWidget *makeFilesSection();
    QToolButton *makeToolButton(const QString &symbol, const QString &help, const QString &accessibleName);
    QToolButton *makeOptionToggle(const QString &title, const QString &help, bool FindOptions::*option);
    void chooseFolder();

    // Puts the keyboard in the query field when a focus request is meant for this box.
    void focusIfRequested();
    bool wantsFocus() const;
    void refresh();

    Workspace &m_workspace;
    FindState &m_find;
    const bool m_inFiles;
    const FindInFilesActions m_actions;

    QToolButton *m_replaceToggle = nullptr;
    QLineEdit *m_query = nullptr;
    QWidget *m_replaceRow = nullptr;
    // What the toggle shows: a new icon lays the window out again, so it is set only on a change.
    std::optional<bool> m_toggleShowsReplace;
    QLineEdit *m_replacement = nullptr;
    QPushButton *m_replaceInFiles = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QLineEdit *m_filter = nullptr;
    HeadElidedLabel *m_scope = nullptr;
    QPushButton *m_folderButton = nullptr;
    QPushButton *m_searchFiles = nullptr;
    // Room for a count and for most errors; a longer report shows whole in the tooltip.
    static constexpr int statusLines = 2;
    FindStatusLine *m_status = nullptr;
};
