#pragma once

#include "Views/Find/FindInFilesActions.h"

#include <QWidget>

class FindBarView;
class Workspace;

// The floating "Find and Replace" window of an editor window: a utility window kept above
// its editor window, holding the window's find form at its top. Its size is fixed. Closing it
// from its title bar only asks its presenter to take it away; it never closes itself.
class FindDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 720;
    static constexpr int height = 300;
    static constexpr int padding = 12;

    FindDialog(Workspace &workspace, FindInFilesActions actions, QWidget *editorWindow);

    FindBarView &form() const { return *m_form; }
    // Centred over `editorWindow`, its top 90 points below the editor window's top.
    void placeOver(const QWidget &editorWindow);

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FindBarView *m_form;
};
