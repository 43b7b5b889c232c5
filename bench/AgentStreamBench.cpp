// The agent's side of a conversation, on the session's queue and the transcript store's queue:
// every line of a long stream-json file parsed into its event, and a long transcript saved.
// bench/agent-stream runs it once on its own files and sets Python's `json` beside each. On the
// main thread: a long streamed reply folded into a conversation beside parsing its lines, and a
// conversation's save of a long transcript beside copying that transcript.
//
//   AGENT_STREAM_FILE      the stream to read: each line parsed by AgentStream::event
//   AGENT_TRANSCRIPT_FILE  where the saved transcript of 2,000 messages goes
//   AGENT_FAKE_PROGRAM     the fake agent, which plays FAKE_CLAUDE_SCRIPT: the same stream,
//                          through the session's pipe to the main thread

#include "Core/Agent/AgentSession.h"
#include "Core/Agent/AgentStream.h"
#include "Core/Agent/AgentTranscript.h"
#include "Core/Agent/AgentTranscriptStore.h"
#include "Core/Agent/ClaudeConversation.h"

#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

QString environmentPath(const char *name, benchmark::State &state)
{
    const QString path = qEnvironmentVariable(name);
    if (path.isEmpty())
        state.SkipWithError((std::string(name) + " is not set: run bench/agent-stream").c_str());
    return path;
}

// Reading the file a line at a time, each line to its event, as the session's queue does.
void BM_EventOfEveryLine(benchmark::State &state)
{
    const QString path = environmentPath("AGENT_STREAM_FILE", state);
    if (path.isEmpty())
        return;
    qint64 lines = 0;
    qint64 ignored = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the stream cannot be read");
            return;
        }
        const QByteArray bytes = file.readAll();
        for (qsizetype start = 0; start < bytes.size();) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            const AgentEvent event = AgentStream::event(QByteArrayView(bytes).sliced(start, end - start));
            ignored += event.is<AgentEvent::Ignored>();
            ++lines;
            start = end + 1;
        }
    }
    state.counters["lines"] = double(lines);
    state.counters["ignored"] = double(ignored);
}
BENCHMARK(BM_EventOfEveryLine)->Iterations(1)->Unit(benchmark::kMillisecond);

QString words(int count, int seed)
{
    static const QStringList vocabulary = {"the",  "of",     "buffer", "line",   "tab",  "editor", "agent", "socket",
                                           "read", "change", "file",   "search", "tool", "result", "open",  "write"};
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << vocabulary.at((seed * 7 + i * 13) % vocabulary.size());
    return picked.join(u' ');
}

// 2,000 messages of a long conversation: questions, and replies with reasoning, text, a tool
// call and its result.
AgentTranscript longTranscript()
{
    AgentTranscript transcript;
    transcript.claudeSessionID = QStringLiteral("b6a2c1f0-9d3e-4f5a-8b7c-1e2d3f4a5b6c");
    transcript.spentUSD = 12.75;
    transcript.directory = QStringLiteral("/home/user/project");
    for (int i = 0; i < 2000; ++i) {
        AgentMessage message;
        if (i % 2 == 0) {
            message.blocks = {AgentBlock{QUuid::createUuid(), AgentBlock::Kind::text, std::nullopt, words(60, i), false}};
        } else {
            message.role = AgentMessage::Role::assistant;
            message.apiID = QStringLiteral("msg_%1").arg(i);
            message.blocks = {
                AgentBlock{QUuid::createUuid(), AgentBlock::Kind::thinking, std::nullopt, words(120, i), false},
                AgentBlock{QUuid::createUuid(), AgentBlock::Kind::text, std::nullopt, words(300, i), false},
                AgentBlock{QUuid::createUuid(), AgentBlock::Kind::toolUse, QStringLiteral("mcp__halvenor__read_lines"),
                           QStringLiteral("end_line: 40, start_line: 1, tab: src/main.cpp"), false},
                AgentBlock{QUuid::createUuid(), AgentBlock::Kind::toolResult, QStringLiteral("read_lines"), words(200, i),
                           false}};
        }
        transcript.messages.append(std::move(message));
    }
    return transcript;
}

// The lines of one reply of 100,000 characters streamed in 5,000 deltas of 20, as the agent
// writes them: its start, its block's start, the deltas, the ends, the settled message and the
// turn's result.
QList<QByteArray> streamedReply()
{
    constexpr int deltas = 5000;
    constexpr int pieceLength = 20;
    const auto streamed = [](const QJsonObject &event) {
        return Json::writeCompact(QJsonObject{{"type", "stream_event"}, {"session_id", "s"}, {"event", event}});
    };
    const auto reply = [](const QJsonArray &content) {
        return QJsonObject{{"id", "msg_reply"}, {"type", "message"}, {"role", "assistant"}, {"content", content}};
    };
    QList<QByteArray> lines;
    lines << streamed({{"type", "message_start"}, {"message", reply({})}});
    lines << streamed({{"type", "content_block_start"}, {"index", 0}, {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
    QString text;
    for (int i = 0; i < deltas; ++i) {
        const QString piece = words(5, i).leftJustified(pieceLength, u' ', true);
        text += piece;
        lines << streamed({{"type", "content_block_delta"},
                           {"index", 0},
                           {"delta", QJsonObject{{"type", "text_delta"}, {"text", piece}}}});
    }
    lines << streamed({{"type", "content_block_stop"}, {"index", 0}});
    lines << streamed({{"type", "message_stop"}});
    lines << Json::writeCompact(
        QJsonObject{{"type", "assistant"}, {"message", reply({QJsonObject{{"type", "text"}, {"text", text}}})}});
    lines << Json::writeCompact(QJsonObject{
        {"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}, {"total_cost_usd", 0.25}});
    return lines;
}

QList<AgentEvent> eventsOf(const QList<QByteArray> &lines)
{
    QList<AgentEvent> events;
    events.reserve(lines.size());
    for (const QByteArray &line : lines)
        events.append(AgentStream::event(line));
    return events;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the calling thread has run so far, without the time others had its processor.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A window's conversation on a store in a folder of its own, never started: only what it folds
// and saves is timed.
struct BenchConversation {
    BenchConversation()
        : store(folder.filePath(QStringLiteral("Conversations"))),
          conversation(WindowScope::main(), store, UserDefaults::standard(), [] { return ClaudeConversation::Context{}; })
    {
    }
    ~BenchConversation() { store.waitForWrites(); }

    QTemporaryDir folder;
    AgentTranscriptStore store;
    ClaudeConversation conversation;
};

// The reply's lines parsed into their events, as the session's queue does before the main
// thread sees them.
void BM_ParseStreamedReply(benchmark::State &state)
{
    const QList<QByteArray> lines = streamedReply();
    qint64 bytes = 0;
    for (const QByteArray &line : lines)
        bytes += line.size() + 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<AgentEvent> events = eventsOf(lines);
        state.SetIterationTime(secondsSince(start));
        benchmark::DoNotOptimize(events.size());
    }
    state.counters["lines"] = double(lines.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ParseStreamedReply)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same events folded into a conversation on the main thread: one reply growing by every
// delta, settled, then the turn's end and its save.
void BM_FoldStreamedReply(benchmark::State &state)
{
    const QList<AgentEvent> events = eventsOf(streamedReply());
    qsizetype characters = 0;
    for (auto _ : state) {
        BenchConversation bench;
        const auto start = std::chrono::steady_clock::now();
        for (const AgentEvent &event : events)
            bench.conversation.apply(event);
        state.SetIterationTime(secondsSince(start));
        characters = bench.conversation.messages().constLast().plainText().size();
    }
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_FoldStreamedReply)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

// A copy of `messages` that owns its list, as a save that copied the transcript would make.
double copySeconds(const QList<AgentMessage> &messages)
{
    const auto start = std::chrono::steady_clock::now();
    QList<AgentMessage> copy = messages;
    copy.detach();
    const double seconds = secondsSince(start);
    benchmark::DoNotOptimize(copy.constData());
    return seconds;
}

// The end of a turn in a conversation of 2,000 messages, which saves it, and the first change of
// the next turn once the save is written: whatever copy of the messages the save leaves to the
// main thread is counted. The encoding and the write are the store's queue's, not timed. Beside
// them, in the same state of the caches (just after the queue read every message), a copy of the
// messages: what the save is held to; and handing the store's queue a trivial piece of work, the
// least any save costs. The turn's end is also counted in the main thread's own processor time,
// as the store's thread it wakes may take the processor from it.
void BM_SaveThroughConversation(benchmark::State &state)
{
    QTemporaryDir folder;
    AgentTranscriptStore store(folder.filePath(QStringLiteral("Conversations")));
    store.save(longTranscript(), WindowScope::main());
    store.waitForWrites();
    ClaudeConversation conversation(WindowScope::main(), store, UserDefaults::standard(),
                                    [] { return ClaudeConversation::Context{}; });
    if (conversation.messages().size() != 2000) {
        state.SkipWithError("the long transcript did not load");
        return;
    }
    const AgentEvent turnEnd{AgentEvent::TurnFinished{AgentTurnSummary{false, 0.5, 1200, 1}}};
    const AgentEvent nextReply{AgentEvent::MessageStarted{QStringLiteral("msg_next")}};
    double saving = 0;
    double changing = 0;
    double copying = 0;
    double queueing = 0;
    double running = 0;
    for (auto _ : state) {
        const double ran = threadSeconds();
        auto start = std::chrono::steady_clock::now();
        conversation.apply(turnEnd);
        const double save = secondsSince(start);
        running += threadSeconds() - ran;
        store.waitForWrites();
        start = std::chrono::steady_clock::now();
        conversation.apply(nextReply);
        const double change = secondsSince(start);
        state.SetIterationTime(save + change);
        saving += save;
        changing += change;
        conversation.apply(turnEnd);
        store.waitForWrites();
        copying += copySeconds(conversation.messages());
        const WindowScope other = WindowScope::unique();
        start = std::chrono::steady_clock::now();
        store.forget(other);
        queueing += secondsSince(start);
        store.waitForWrites();
    }
    state.counters["save_cpu_us"] = benchmark::Counter(running * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["queue_us"] = benchmark::Counter(queueing * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["messages"] = double(conversation.messages().size());
    state.counters["save_us"] = benchmark::Counter(saving * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["next_change_us"] = benchmark::Counter(changing * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["copy_us"] = benchmark::Counter(copying * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SaveThroughConversation)->Iterations(20)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

// The same copy of a transcript's messages, its caches warm: a floor beside the one above.
void BM_CopyLongTranscript(benchmark::State &state)
{
    const AgentTranscript transcript = longTranscript();
    for (auto _ : state)
        state.SetIterationTime(copySeconds(transcript.messages));
}
BENCHMARK(BM_CopyLongTranscript)->Iterations(20)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

// A save as the store's queue runs it: encoded, then written atomically and synced.
void BM_SaveLongTranscript(benchmark::State &state)
{
    const QString path = environmentPath("AGENT_TRANSCRIPT_FILE", state);
    if (path.isEmpty())
        return;
    const AgentTranscript transcript = longTranscript();
    qint64 bytes = 0;
    double encodeSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<QByteArray> encoded = transcript.encoded();
        encodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        AtomicFile::Options options;
        options.mode = 0600;
        if (!encoded || !AtomicFile::write(path, *encoded, options)) {
            state.SkipWithError("the transcript was not written");
            return;
        }
        bytes = encoded->size();
    }
    state.counters["bytes"] = double(bytes);
    state.counters["encode_ms"] = encodeSeconds * 1000;
}
BENCHMARK(BM_SaveLongTranscript)->Iterations(1)->Unit(benchmark::kMillisecond);

// One run of the fake agent under a session, from `start` until the main thread has the event
// that ends the run (the first event, or the mark the fake prints after the stream), the child
// then stopped.
struct SessionRun {
    double seconds = 0;
    qint64 batches = 0;
    qint64 events = 0;
    bool finished = false;
};

SessionRun runSession(const QString &program, bool untilMark)
{
    AgentSession session;
    SessionRun run;
    QEventLoop loop;
    const auto start = std::chrono::steady_clock::now();
    QObject::connect(&session, &AgentSession::eventsArrived, [&](const QList<AgentEvent> &events) {
        ++run.batches;
        run.events += events.size();
        const bool ends = !untilMark || std::ranges::any_of(events, [](const AgentEvent &event) {
            return event.is<AgentEvent::Interrupted>();
        });
        if (ends && !run.finished) {
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.finished = true;
            session.stop();
        }
    });
    QObject::connect(&session, &AgentSession::ended, &loop, &QEventLoop::quit);
    AgentSession::Configuration configuration;
    configuration.directory = QDir::tempPath();
    configuration.executable = program;
    if (session.start(configuration))
        return run;
    session.send(QStringLiteral("play"));
    loop.exec();
    return run;
}

// The stream played by the fake through the session's pipe, cut and parsed on its queue, each
// read's events delivered to the main thread as one batch.
void BM_StreamThroughTheSession(benchmark::State &state)
{
    const QString program = environmentPath("AGENT_FAKE_PROGRAM", state);
    if (program.isEmpty())
        return;
    SessionRun run;
    for (auto _ : state) {
        run = runSession(program, true);
        state.SetIterationTime(run.seconds);
    }
    if (!run.finished)
        state.SkipWithError("the fake did not play the stream to its end");
    state.counters["batches"] = double(run.batches);
    state.counters["events"] = double(run.events);
}
BENCHMARK(BM_StreamThroughTheSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// From `start` to the first event on the main thread, the login environment aside (the program
// is given), the median of several starts.
void BM_StartToFirstEvent(benchmark::State &state)
{
    const QString program = environmentPath("AGENT_FAKE_PROGRAM", state);
    if (program.isEmpty())
        return;
    const QByteArray script = qgetenv("FAKE_CLAUDE_SCRIPT");
    // Without a script the fake only says it is ready and answers: the start alone.
    qunsetenv("FAKE_CLAUDE_SCRIPT");
    for (auto _ : state) {
        const SessionRun run = runSession(program, false);
        state.SetIterationTime(run.seconds);
    }
    qputenv("FAKE_CLAUDE_SCRIPT", script);
}
BENCHMARK(BM_StartToFirstEvent)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace
