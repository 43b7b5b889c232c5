#pragma once

#include "Core/Agent/AgentEvent.h"
#include "Core/Agent/AgentStream.h"

#include "Platform/Json.h"

#include <QStringList>

#include <ostream>

// An event as one line of text, for tables of expected events and for failures' messages. Block
// identifiers are left out: they are fresh at every parse.
//   ready(session, model, [tool, …])   messageStarted(id)   blockStarted(index, kind[, title])
//   blockDelta(index, "text")   assistantSettled(id, [kind "text", kind:title "text"])
//   toolResult("text"[, error])   turnFinished(cost, ms, turns) with - for absent
//   failed("message")   interrupted   ignored
namespace AgentEventText {

inline QString quoted(const QString &text)
{
    return QString::fromUtf8(Json::writeCompact(QJsonValue(text)));
}

inline QString optionalNumber(const auto &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

inline QString describe(const AgentEvent &event)
{
    using Event = AgentEvent;
    if (const auto *ready = event.as<Event::Ready>())
        return QStringLiteral("ready(%1, %2, [%3])").arg(ready->sessionID, ready->model, ready->tools.join(QStringLiteral(", ")));
    if (const auto *started = event.as<Event::MessageStarted>())
        return QStringLiteral("messageStarted(%1)").arg(started->apiID);
    if (const auto *block = event.as<Event::BlockStarted>())
        return QStringLiteral("blockStarted(%1, %2%3)")
            .arg(block->index)
            .arg(AgentBlock::name(block->kind), block->title ? QStringLiteral(", ") + *block->title : QString());
    if (const auto *delta = event.as<Event::BlockDelta>())
        return QStringLiteral("blockDelta(%1, %2)").arg(delta->index).arg(quoted(delta->text));
    if (const auto *settled = event.as<Event::AssistantSettled>()) {
        QStringList blocks;
        for (const AgentBlock &block : settled->blocks)
            blocks << AgentBlock::name(block.kind) + (block.title ? u':' + *block.title : QString()) + u' ' +
                          quoted(block.text);
        return QStringLiteral("assistantSettled(%1, [%2])").arg(settled->apiID, blocks.join(QStringLiteral(", ")));
    }
    if (const auto *result = event.as<Event::ToolResult>())
        return QStringLiteral("toolResult(%1%2)").arg(quoted(result->text), result->isError ? QStringLiteral(", error") : QString());
    if (const auto *finished = event.as<Event::TurnFinished>())
        return QStringLiteral("turnFinished(%1, %2, %3)")
            .arg(optionalNumber(finished->summary.runCostUSD), optionalNumber(finished->summary.durationMS),
                 optionalNumber(finished->summary.turns));
    if (const auto *failed = event.as<Event::Failed>())
        return QStringLiteral("failed(%1)").arg(quoted(failed->message));
    if (event.is<Event::Interrupted>())
        return QStringLiteral("interrupted");
    return QStringLiteral("ignored");
}

// The events of an output stream, one for each line ("\n" ends a line), described.
inline QStringList describeLines(const QByteArray &stream)
{
    QStringList events;
    QList<QByteArray> lines = stream.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray &line : lines)
        events << describe(AgentStream::event(line));
    return events;
}

} // namespace AgentEventText

inline void PrintTo(const AgentEvent &event, std::ostream *out)
{
    *out << AgentEventText::describe(event).toStdString();
}
