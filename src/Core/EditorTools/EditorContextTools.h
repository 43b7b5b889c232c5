#pragma once

#include "Core/EditorTools/EditorContextToolsFailure.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

class Workspace;

// The tools a window offers to outside agents over its editor-tools server: their catalogue,
// the permission rules that pre-approve the read-only ones, the dispatcher that runs one against
// the window, and the way every tool reads its arguments.
namespace EditorContextTools {

// One tool as agents see it.
struct Tool {
    QString name;
    QString description;
    // A JSON Schema of the arguments.
    QJsonObject inputSchema;
    // The tool changes the window: opens or switches tabs, edits buffers, types into terminals.
    bool isWrite = false;

    friend bool operator==(const Tool &, const Tool &) = default;
};

// Lines a tool reads from the end of a tab or a terminal when not told how many.
inline constexpr qint64 defaultLineCount = 100;
// The most lines read from a terminal at once.
inline constexpr qint64 terminalLineLimit = 2000;
// Lines of context either side of a match in a buffer: by default, and at most.
inline constexpr qint64 defaultContextLines = 2;
inline constexpr qint64 contextLineLimit = 20;
// Matches reported from one search of a buffer: by default, and at most.
inline constexpr qint64 defaultMatchCount = 20;
inline constexpr qint64 matchLimit = 100;
// The longest text typed into a terminal at once, in UTF-8 bytes.
inline constexpr qint64 terminalTextLimit = 16384;

// The prefix an agent puts before a tool name of this server in its permission rules.
inline constexpr char permissionRulePrefix[] = "mcp__halvenor__";

// {"type": "object", "properties": `properties`}, with "required" only when `required` names any.
QJsonObject schema(const QJsonObject &properties, const QStringList &required = {});
// The "tab" argument that every tool acting on one tab shares.
const QJsonObject &tabArgument();
// The "terminal" argument of the terminal tools.
const QJsonObject &terminalArgument();

// The fourteen tools in the order agents are shown them. Built once, on first use, from any
// thread, and never changed.
const QList<Tool> &catalogue();

// "mcp__halvenor__" and the name of each read-only tool but the permission prompt, in
// catalogue order: what an agent may run without asking.
QStringList permissionRules();

// The body of one tool: its result object, or why it failed. Runs on the main thread.
using Body = std::function<std::expected<QJsonObject, Failure>(const QJsonObject &arguments, Workspace &workspace)>;
// Tool bodies by name.
using Routes = QHash<QString, Body>;

// The bodies the window's tools run. A catalogue name without one is answered as an unknown tool.
const Routes &routes();

// What a tool answers: its result object, or why it failed.
using Answer = std::function<void(std::expected<QJsonObject, Failure>)>;
// The body of a tool whose work is too long for the main thread: it starts the work there and
// answers once, on a later turn.
using DeferredBody = std::function<void(const QJsonObject &arguments, Workspace &workspace, Answer answer)>;
// The window's tools that run so when its server runs them; `routes()` holds them too, for
// the callers that want their answer at once.
const QHash<QString, DeferredBody> &deferredRoutes();

// Runs the tool `name` with `arguments` (an empty object when the call carried none) against
// the window, on the main thread, through `routes()`. The window counts as running an agent tool
// for the call's length, and afterwards as it did before, however the tool ended; not so for
// "request_permission", which answers only once the person has chosen.
std::expected<QJsonObject, Failure> call(const QString &name, const QJsonObject &arguments, Workspace &workspace);
// The same through other bodies.
std::expected<QJsonObject, Failure> call(const QString &name, const QJsonObject &arguments, Workspace &workspace,
                                         const Routes &bodies);
// As `call` through `routes()`, but a tool in `deferredRoutes()` answers on a later turn, and
// the window counts as running an agent tool until it has. `answer` is called once.
void start(const QString &name, const QJsonObject &arguments, Workspace &workspace, Answer answer);

// Argument readers. An argument counts only when its JSON type fits; a value of another type
// counts as absent, and the tool then takes its default or reports it missing.
std::optional<QString> text(const QJsonObject &arguments, QStringView name);
std::optional<bool> boolean(const QJsonObject &arguments, QStringView name);
std::optional<QJsonObject> object(const QJsonObject &arguments, QStringView name);
// A whole number: a JSON number cut toward zero, or a string that is all decimal digits after an
// optional "+" or "-" (no spaces, nothing else). Anything else, and a number outside 64 bits,
// counts as absent; a Boolean too.
std::optional<qint64> integer(const QJsonObject &arguments, QStringView name);
// The same for arguments the tool cannot do without: absent is `missingArgument`.
std::expected<QString, Failure> requiredText(const QJsonObject &arguments, const QString &name);
std::expected<qint64, Failure> requiredInteger(const QJsonObject &arguments, const QString &name);

} // namespace EditorContextTools
