/*
 * Builds what the agent is started with and what is written to it afterwards. arguments()
 * assembles the command line and draws on systemPrompt() for the added prompt and on
 * mcpConfiguration() for reaching the editor's tools through a socket. Trust and the presence of a
 * socket decide most of the branches, and the tool list, the prompt wording and the permission
 * flags have to agree with each other. userMessage() and interruptRequest() make the later input,
 * both through line(), so each ends in a line feed. Nothing here keeps state between calls.
 */
#include "Core/Agent/AgentStream.h"

#include "Core/EditorTools/EditorContextTools.h"
#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AgentStream {

namespace {

// Shared by both trusts, so it speaks only of reading and finding. How to make changes is left to
// the paragraph that systemPrompt() puts after it.
QString toolsOpening()
{
    return QStringLiteral(
        "You are answering inside Halvenor, a Linux code editor, in a panel beside the user's open files. The "
        "halvenor MCP tools read and change that editor: call open_tabs to see what is open, active_buffer or "
        "read_lines to read a file as the user has typed it including unsaved edits, selection for what they have "
        "highlighted, and find_in_buffer to search the live buffer. Prefer them over reading from disk, which is out "
        "of date whenever a tab has unsaved changes.");
}

// For an agent that still has Edit, Write and Bash: it has to explain when to choose the editor's
// tools over them, which the read-only wording need not do.
QString inheritedEditing()
{
    return QStringLiteral(
        "To change a file the user is looking at, prefer replace_lines or insert_lines over the Edit and Write "
        "tools. Those land in the editor's buffer, so the change arrives as an unsaved edit the user can read, undo "
        "with one keystroke, and save when they agree with it \u2014 where Edit and Write rewrite the file "
        "underneath the tab, which discards whatever they had not saved. Read the lines first and pass "
        "expected_text with exactly what read_lines returned, so the edit is refused rather than applied if they "
        "have typed something meanwhile. Use Edit, Write and Bash for the work the editor has no tool for: running "
        "the build, running the tests, moving files around, and changing files that are not open.");
}

// Must stay in step with `readOnlyTools`: it tells the agent that it has no Edit or Write, which
// holds because arguments() passes only that list to --tools.
QString readOnlyEditing()
{
    return QStringLiteral(
        "To change a file, use replace_lines or insert_lines rather than the Edit or Write tools, which you do not "
        "have. Those land in the editor's buffer, so the user sees the change as an unsaved edit they can undo with "
        "one keystroke and save when they agree with it. Read the lines first and pass expected_text with exactly "
        "what read_lines returned, so the edit is refused rather than applied if the user has typed something "
        "meanwhile. Each of these asks the user for permission, so make one considered edit rather than many small "
        "ones.");
}

// The line feed is what ends a message for the reader, so the JSON has to be compact: an indented
// object would be taken for several broken lines.
QByteArray line(const QJsonObject &object)
{
    return Json::writeCompact(object) + '\n';
}

} // namespace

QStringList arguments(const std::optional<QString> &socketPath, const std::optional<QString> &resuming,
                      const AgentModelChoice &choice, AgentTrust trust)
{
    const bool readOnly = trust == AgentTrust::readOnly;
    QStringList result{QStringLiteral("--print"),         QStringLiteral("--input-format"),
                       QStringLiteral("stream-json"),     QStringLiteral("--output-format"),
                       QStringLiteral("stream-json"),     QStringLiteral("--verbose"),
                       QStringLiteral("--include-partial-messages")};
    // A read-only start passes "Read,Glob,Grep" as one comma-separated argument; otherwise the
    // agent keeps its default set.
    result << QStringLiteral("--tools") << (readOnly ? readOnlyTools.join(u',') : QStringLiteral("default"));
    result << QStringLiteral("--append-system-prompt") << systemPrompt(trust);
    // Without read-only trust no mode is passed at all, which leaves the agent's own setting in
    // force.
    if (readOnly)
        result << QStringLiteral("--permission-mode") << QStringLiteral("manual");
    result << choice.arguments();
    if (resuming)
        result << QStringLiteral("--resume") << *resuming;
    // Being offered a tool and running it unasked are separate flags, so the read-only tools are
    // listed a second time here. For other trusts the list starts empty and gains only the
    // editor's rules.
    QStringList allowed = readOnly ? readOnlyTools : QStringList();
    if (socketPath) {
        allowed << EditorContextTools::permissionRules();
        // The permission prompt is itself a tool of the editor's server, so it can be named only
        // when the configuration that reaches that server is passed along with it.
        result << QStringLiteral("--strict-mcp-config") << QStringLiteral("--mcp-config") << mcpConfiguration(*socketPath)
               << QStringLiteral("--permission-prompt-tool")
               << QLatin1StringView(EditorContextTools::permissionRulePrefix) + QStringLiteral("request_permission");
    } else {
        // With no socket there is no tool to carry a question to the user, so prompting is turned
        // off.
        result << QStringLiteral("--permission-prompts") << QStringLiteral("none");
    }
    // Empty only without a socket and without read-only trust; the flag is then dropped rather
    // than given an empty value.
    if (!allowed.isEmpty())
        result << QStringLiteral("--allowedTools") << allowed.join(u',');
    return result;
}

QString systemPrompt(AgentTrust trust)
{
    return toolsOpening() + QStringLiteral("\n\n") +
           (trust == AgentTrust::readOnly ? readOnlyEditing() : inheritedEditing());
}

QString mcpConfiguration(const QString &socketPath)
{
    // The agent talks to a "stdio" server through a child process. nc -U connects that child's
    // input and output to the Unix socket at `socketPath`, so the editor needs no helper program
    // of its own.
    const QJsonObject server{{QStringLiteral("type"), QStringLiteral("stdio")},
                             {QStringLiteral("command"), QStringLiteral("/usr/bin/nc")},
                             {QStringLiteral("args"), QJsonArray{QStringLiteral("-U"), socketPath}}};
    const QJsonObject configuration{
        {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("halvenor"), server}}}};
    return QString::fromUtf8(Json::writeCompact(configuration));
}

QByteArray userMessage(const QString &text)
{
    // The text may hold line breaks: JSON writes them as \n escapes inside the string, so the
    // message still takes one line.
    const QJsonObject content{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), QJsonArray{content}}};
    return line({{QStringLiteral("type"), QStringLiteral("user")}, {QStringLiteral("message"), message}});
}

QByteArray interruptRequest(const QString &id)
{
    return line({{QStringLiteral("type"), QStringLiteral("control_request")},
                 {QStringLiteral("request_id"), id},
                 {QStringLiteral("request"), QJsonObject{{QStringLiteral("subtype"), QStringLiteral("interrupt")}}}});
}

} // namespace AgentStream
