#pragma once

class QWidget;
class Workspace;

// The right dock's page of the window's agent: its panel over the window's conversation, made
// the first time the dock shows it.
namespace AgentPanelPage {

QWidget *make(Workspace &workspace);

} // namespace AgentPanelPage
