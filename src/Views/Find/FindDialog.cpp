#include "Views/Find/FindDialog.h"

#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"
#include "Views/Find/FindBarView.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>

namespace {

// The find commands whose keys should work while the dialog has the keyboard: its editor
// window's menus do not see keys pressed here.
const char *const keyedCommands[] = {"search.find", "search.replace", "search.findNext", "search.findPrevious",
                                     "search.useSelectionForFind"};

} // namespace

FindDialog::FindDialog(Workspace &workspace, FindInFilesActions actions, QWidget *editorWindow)
    : QWidget(editorWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_form(new FindBarView(workspace, std::move(actions), this))
{
    setWindowTitle(tr("Find and Replace"));
    // It comes back with its application without taking the keyboard from the editor window;
    // only a focus request makes it the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(width, height);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(m_form, 0, Qt::AlignTop);
    layout->addStretch(1);

    const CommandRegistry &registry = CommandRegistry::shared();
    for (const char *id : keyedCommands)
        if (QAction *action = registry.createAction(QString::fromLatin1(id), &workspace, this)) {
            action->setShortcutContext(Qt::WindowShortcut);
            addAction(action);
        }
}

void FindDialog::placeOver(const QWidget &editorWindow)
{
    const QRect parent = editorWindow.frameGeometry();
    move(parent.center().x() - width / 2, parent.top() + 90);
}

void FindDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit closeRequested();
}
