#pragma once

#include "Core/Agent/AgentBlock.h"
#include "Core/Agent/AgentEvent.h"
#include "Core/Agent/AgentModelChoice.h"
#include "Core/Agent/AgentTrust.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The protocol of the panel's conversation with the outside agent, which reads and writes one
// JSON object a line ("stream-json" both ways): its command line, the lines written to it and
// the events its lines stand for. Pure functions, for any thread.
namespace AgentStream {

// The built-in tools of a read-only agent, which it may also run without asking.
inline const QStringList readOnlyTools = {QStringLiteral("Read"), QStringLiteral("Glob"), QStringLiteral("Grep")};

// The longest summary of a tool's input and the longest tool result text, in characters as a
// reader counts them; longer ones are cut there and end in "…".
inline constexpr qsizetype summaryLimit = 200;
inline constexpr qsizetype toolResultLimit = 4000;

// The agent's arguments for one start (without the program): stream-json both ways with
// partial messages, the trust's tools, system-prompt addition and permission mode, the model
// choice, the session to resume, then the window's editor tools with its permission prompt when
// there is a socket (else no permission prompts), and last the tools allowed without asking.
QStringList arguments(const std::optional<QString> &socketPath, const std::optional<QString> &resuming,
                      const AgentModelChoice &choice, AgentTrust trust);

// What the agent is told about the editor it answers in, by trust.
QString systemPrompt(AgentTrust trust);

// {"mcpServers":{"halvenor":{"args":["-U",<socket>],"command":"/usr/bin/nc","type":"stdio"}}},
// without white space, keys sorted, slashes as they are.
QString mcpConfiguration(const QString &socketPath);

// One input line, its line feed included: a user message with `text`, and a request to
// interrupt the turn under the request identifier `id`.
QByteArray userMessage(const QString &text);
QByteArray interruptRequest(const QString &id);

// The event one output line (without its line feed) stands for. Never fails: a line that is not
// a JSON object, or lacks what its type requires, is `Ignored`. The line is read where it lies,
// so a reader may pass a piece of its buffer.
AgentEvent event(QByteArrayView line);

// The kind of a content block by its "type": reasoning, a tool call, or (also when absent or
// unknown) text.
AgentBlock::Kind kind(const std::optional<QString> &type);
// The blocks of a settled reply: text, reasoning and tool calls (their input summarised), each
// with a fresh identifier; blocks of other types are left out.
QList<AgentBlock> blocks(const QJsonArray &content);
// A tool result's text: a text as it is, or the texts of a list of blocks one a line; cut after
// `toolResultLimit` characters.
QString toolResultText(const QJsonValue &content);
// One line for a tool's input object: "key: value" for texts and numbers (true and false as 1
// and 0), the key alone for other values, keys sorted, joined by ", "; cut after `summaryLimit`
// characters. Anything but an object gives the empty text.
QString summarise(const QJsonValue &input);

} // namespace AgentStream
