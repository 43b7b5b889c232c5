/*
 * Both calls go straight to the window's agent, which decides what they do.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Agent/WindowAgent.h"

void Workspace::toggleClaudeAgent()
{
    m_agent->toggle();
}

void Workspace::startAgentIfSetTo()
{
    m_agent->startIfSetTo();
}
