#include "App/AgentPanelPage.h"

#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Agent/AgentPanelView.h"

#include <QPointer>

namespace AgentPanelPage {

QWidget *make(Workspace &workspace)
{
    const QPointer<Workspace> window(&workspace);
    AgentPanelView::Actions actions;
    actions.toggleAgent = [window] {
        if (window)
            window->toggleClaudeAgent();
    };
    actions.signIn = [window] {
        if (window)
            window->signInToClaudeCode();
    };
    // A reply's link opens a file only inside the window's folders: the agent's words are not
    // the person's choice of what to open.
    actions.openFile = [window](const QUrl &url) {
        if (window && url.isLocalFile() && window->folders().folderContaining(url))
            window->open(url);
    };
    actions.preferredTrust = [] { return AppSettings::shared().agentTrust(); };
    return new AgentPanelView(workspace.agent(), std::move(actions));
}

} // namespace AgentPanelPage
