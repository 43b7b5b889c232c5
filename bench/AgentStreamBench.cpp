// The agent's side of a conversation, on the session's queue and the transcript store's queue:
// every line of a long stream-json file parsed into its event, and a long transcript saved.
// bench/agent-stream runs it once on its own files and sets Python's `json` beside each.
//
//   AGENT_STREAM_FILE      the stream to read: each line parsed by AgentStream::event
//   AGENT_TRANSCRIPT_FILE  where the saved transcript of 2,000 messages goes
//   AGENT_FAKE_PROGRAM     the fake agent, which plays FAKE_CLAUDE_SCRIPT: the same stream,
//                          through the session's pipe to the main thread

#include "Core/Agent/AgentSession.h"
#include "Core/Agent/AgentStream.h"
#include "Core/Agent/AgentTranscript.h"

#include "Platform/AtomicFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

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
