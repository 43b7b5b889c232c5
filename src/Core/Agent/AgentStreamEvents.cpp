// How the agent's output lines become events.
#include "Core/Agent/AgentStream.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

using namespace Qt::Literals::StringLiterals;

namespace AgentStream {

namespace {

// Keys are looked up as Latin-1, which takes about half the time of a UTF-16 key: every line
// of the agent passes through here.

using Event = AgentEvent;

// One character, added after the cut, so a shortened text is one character longer than its limit.
const QString ellipsis = QStringLiteral("\u2026");

// Keeps "absent or not a string" apart from an empty string, which a bare toString() would merge.
// Callers rely on this to turn down lines that lack a required identifier.
std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// The elements of a list that holds objects only; none for anything else.
std::optional<QList<QJsonObject>> objectsOf(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of another type rejects the whole list, so callers never work on part of a
        // message.
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

// `text` cut after `limit` characters as a reader counts them, with "…" where it was cut.
QString cut(const QString &text, qsizetype limit)
{
    // size() counts UTF-16 units, and a character takes at least one, so a text this short cannot
    // exceed the limit and the slower boundary search is skipped.
    if (text.size() <= limit)
        return text;
    // Steps over whole graphemes, so that a surrogate pair or a letter with its combining mark is
    // never split. With limit 2 and "e" + combining accent + "ab" (4 units), the boundaries passed
    // are 2 and 3, and the result is the first 3 units and "…".
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype counted = 0; counted < limit; ++counted)
        if (characters.toNextBoundary() < 0)
            return text;
    const qsizetype end = characters.position();
    // A text of exactly `limit` characters can still have more units than that; the search then
    // ends at its end and no ellipsis is added.
    return end >= text.size() ? text : text.left(end) + ellipsis;
}

// Only the "init" system line with a session identifier counts. An empty `{}` here, as in the
// functions below, is the `Ignored` event.
Event ready(const QJsonObject &line)
{
    const std::optional<QString> session = textOf(line.value("session_id"_L1));
    if (line.value("subtype"_L1).toString() != u"init" || !session)
        return {};
    QStringList tools;
    if (const QJsonValue listed = line.value("tools"_L1); listed.isArray()) {
        for (const QJsonValue &tool : listed.toArray()) {
            // The tool list is taken whole or not at all: one entry that is not a string empties
            // it, but the agent still becomes ready.
            if (!tool.isString()) {
                tools.clear();
                break;
            }
            tools.append(tool.toString());
        }
    }
    return {Event::Ready{*session, line.value("model"_L1).toString(), tools}};
}

// An event of a reply as it streams.
Event partial(const QJsonObject &event)
{
    const QString type = event.value("type"_L1).toString();
    if (type == u"message_start") {
        // toObject() gives an empty object for a missing or mistyped "message", so that case ends
        // up as an absent identifier without a check of its own.
        if (const std::optional<QString> id = textOf(event.value("message"_L1).toObject().value("id"_L1)))
            return {Event::MessageStarted{*id}};
        return {};
    }
    if (type != u"content_block_start" && type != u"content_block_delta")
        return {};
    // Both remaining types need the index, since it is what ties a delta to the block that was
    // started under the same number.
    const std::optional<qint64> index = Json::wholeNumber(event.value("index"_L1));
    if (!index)
        return {};
    if (type == u"content_block_start") {
        const QJsonValue block = event.value("content_block"_L1);
        if (!block.isObject())
            return {};
        const QJsonObject object = block.toObject();
        // A missing block type is passed on as none and becomes text through kind(). The name
        // stays absent for blocks that carry none.
        return {Event::BlockStarted{*index, kind(textOf(object.value("type"_L1))), textOf(object.value("name"_L1))}};
    }
    const QJsonValue delta = event.value("delta"_L1);
    if (!delta.isObject())
        return {};
    const QJsonObject object = delta.toObject();
    // Reply text and reasoning arrive under different keys but become the same event; the kind
    // given when the block started tells them apart. Deltas with neither key, or with empty text,
    // are ignored.
    std::optional<QString> text = textOf(object.value("text"_L1));
    if (!text)
        text = textOf(object.value("thinking"_L1));
    if (!text || text->isEmpty())
        return {};
    return {Event::BlockDelta{*index, *text}};
}

// The identifier is required but the content is not: if "content" is no list or holds something
// other than objects, the reply still settles, with no blocks.
Event settled(const QJsonObject &line)
{
    const QJsonObject message = line.value("message"_L1).toObject();
    const std::optional<QString> id = textOf(message.value("id"_L1));
    if (!id)
        return {};
    const QJsonValue content = message.value("content"_L1);
    return {Event::AssistantSettled{*id, objectsOf(content) ? blocks(content.toArray()) : QList<AgentBlock>()}};
}

// Tool results come back on lines of type "user". The first "tool_result" block gives the event; a
// line without one is ignored.
Event toolResult(const QJsonObject &line)
{
    const std::optional<QList<QJsonObject>> content = objectsOf(line.value("message"_L1).toObject().value("content"_L1));
    if (!content)
        return {};
    for (const QJsonObject &element : *content) {
        if (element.value("type"_L1).toString() != u"tool_result")
            continue;
        const QJsonValue isError = element.value("is_error"_L1);
        // The error flag counts only as a real JSON true, so a missing flag or a string means the
        // tool succeeded.
        return {Event::ToolResult{std::nullopt, toolResultText(element.value("content"_L1)),
                                  isError.isBool() && isError.toBool()}};
    }
    return {};
}

// The end of a turn, either failed or finished. For a failure the reason is the "result" text,
// else the subtype, else a fixed sentence: a line with is_error true, no result and subtype
// "error_x" gives Failed with "error_x".
Event result(const QJsonObject &line)
{
    const QJsonValue isError = line.value("is_error"_L1);
    if (isError.isBool() && isError.toBool()) {
        const std::optional<QString> message = textOf(line.value("result"_L1));
        const std::optional<QString> subtype = textOf(line.value("subtype"_L1));
        return {Event::Failed{message ? *message
                                      : subtype ? *subtype
                                                : QStringLiteral("The agent stopped without saying why.")}};
    }
    const QJsonValue cost = line.value("total_cost_usd"_L1);
    // Each figure is optional on its own, so a missing or mistyped one stays absent instead of
    // becoming 0, and the turn still finishes.
    AgentTurnSummary summary;
    summary.runCostUSD = cost.isDouble() ? std::optional(cost.toDouble()) : std::nullopt;
    summary.durationMS = Json::wholeNumber(line.value("duration_ms"_L1));
    summary.turns = Json::wholeNumber(line.value("num_turns"_L1));
    return {Event::TurnFinished{summary}};
}

} // namespace

AgentEvent event(QByteArrayView line)
{
    // fromRawData() wraps the caller's bytes without copying them. That is enough because parsing
    // ends inside this call and the event holds strings of its own, so the caller may reuse its
    // buffer afterwards.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    const QJsonValue typeValue = object.value("type"_L1);
    if (!typeValue.isString())
        return {};
    const QString type = typeValue.toString();
    // Streamed events are wrapped, with the payload under "event"; the other types are read from
    // the line's own object.
    if (type == u"stream_event")
        return partial(object.value("event"_L1).toObject());
    if (type == u"assistant")
        return settled(object);
    if (type == u"user")
        return toolResult(object);
    if (type == u"result")
        return result(object);
    if (type == u"system")
        return ready(object);
    // The interrupt is the only control request this namespace writes, so the answer is taken as
    // its outcome and no further field is read.
    if (type == u"control_response")
        return {Event::Interrupted{}};
    return {};
}

// An empty optional compares unequal to every string here, so an absent type falls through to text
// without being dereferenced.
AgentBlock::Kind kind(const std::optional<QString> &type)
{
    if (type == u"thinking" || type == u"redacted_thinking")
        return AgentBlock::Kind::thinking;
    if (type == u"tool_use" || type == u"server_tool_use" || type == u"mcp_tool_use")
        return AgentBlock::Kind::toolUse;
    return AgentBlock::Kind::text;
}

QList<AgentBlock> blocks(const QJsonArray &content)
{
    QList<AgentBlock> result;
    for (const QJsonValue &element : content) {
        // An element that is not an object turns into an empty one, has no type and is skipped.
        const QJsonObject object = element.toObject();
        const std::optional<QString> type = textOf(object.value("type"_L1));
        if (!type)
            continue;
        AgentBlock block;
        // "text" has to be compared by name: kind() also answers text for types it does not know,
        // and those must reach the `continue` below instead of becoming empty text blocks.
        if (*type == u"text") {
            block.text = object.value("text"_L1).toString();
        } else if (kind(type) == AgentBlock::Kind::thinking) {
            block.kind = AgentBlock::Kind::thinking;
            block.text = object.value("thinking"_L1).toString();
        } else if (kind(type) == AgentBlock::Kind::toolUse) {
            block.kind = AgentBlock::Kind::toolUse;
            // Only tool calls get a title, the tool's name; their text is the shortened input, not
            // the raw JSON.
            block.title = textOf(object.value("name"_L1));
            block.text = summarise(object.value("input"_L1));
        } else {
            continue;
        }
        result.append(std::move(block));
    }
    return result;
}

QString toolResultText(const QJsonValue &content)
{
    if (content.isString())
        return cut(content.toString(), toolResultLimit);
    const std::optional<QList<QJsonObject>> elements = objectsOf(content);
    if (!elements)
        return QString();
    // Elements without a text, such as images, are passed over: texts "a" and "b" with an image
    // between them give "a", a line feed and "b". The cut applies to the joined text, so the limit
    // covers the whole result.
    QStringList texts;
    for (const QJsonObject &element : *elements)
        if (const std::optional<QString> text = textOf(element.value("text"_L1)))
            texts.append(*text);
    return cut(texts.join(u'\n'), toolResultLimit);
}

// For example, {"path":"a.txt","limit":5,"all":true} gives "all: 1, limit: 5, path: a.txt". A
// nested object, a list or null adds just its key.
QString summarise(const QJsonValue &input)
{
    if (!input.isObject())
        return QString();
    const QJsonObject object = input.toObject();
    QStringList items;
    // QJsonObject keeps its keys in ascending order.
    for (auto member = object.begin(); member != object.end(); ++member) {
        const QJsonValue value = member.value();
        if (value.isString())
            items.append(member.key() + QStringLiteral(": ") + value.toString());
        else if (value.isBool())
            items.append(member.key() + (value.toBool() ? QStringLiteral(": 1") : QStringLiteral(": 0")));
        else if (value.isDouble())
            items.append(member.key() + QStringLiteral(": ") + QString::fromLatin1(Json::writeCompact(value)));
        else
            items.append(member.key());
    }
    // Cut after joining, so a long value early in key order can push later keys out of the
    // summary.
    return cut(items.join(QStringLiteral(", ")), summaryLimit);
}

} // namespace AgentStream
