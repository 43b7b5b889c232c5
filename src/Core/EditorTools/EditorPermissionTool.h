#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <sys/types.h>

class Workspace;

// "request_permission": how the agent of the window's own panel asks the person at the editor
// whether one of its tools may run. The question waits on the panel's approval card for as long
// as it takes; the answer is {"behavior": "allow", "updatedInput": the input as it came} or
// {"behavior": "deny", "message": …}. Main thread only.
namespace EditorPermissionTool {

const QString &name();
// Given to every caller but the panel's agent and its children, and while that agent is not
// starting or running.
const QString &refusal();

using Answer = std::function<void(const QJsonObject &answer)>;

// Queues the question of `arguments` for the window's agent, or refuses it at once; `answer`
// is called exactly once, on the main thread. `caller` is the client's process.
void request(const QJsonObject &arguments, pid_t caller, Workspace &workspace, Answer answer);

} // namespace EditorPermissionTool
