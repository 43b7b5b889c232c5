// The agent panel's main-thread cost, offscreen, in-process:
//   - StreamedReply/K: a 100 KB reply of Markdown arriving in 5,000 deltas into the panel, K
//     deltas per turn of the event loop (1: the worst the agent's reads can deliver; 400: about
//     what one 64 KB read of the agent's pipe holds), as fast as the loop turns, until the
//     panel shows the whole reply; the longest turn is reported as "longestTurnMs".
//   - StreamedReplyPaced/U: the same deltas arriving one every U µs (5,000 over U × 5 ms), read
//     each millisecond; "mainThreadMs" is the main thread's processor time from the first delta
//     until the panel shows the whole reply, "longestTurnMs" the longest the loop was away
//     between two reads beyond their millisecond.
//   - FinalReplyOnce: the same reply, whole, parsed and laid out once in a message view of the
//     panel's width. Target: StreamedReply ≤ 3 × FinalReplyOnce, no turn over 50 ms.
//   - TranscriptOpens/N: a transcript of N messages shown and painted. Target: 2,000 ≤ 2 × 20.
// Run by bench/agent-panel.

#include "Core/Agent/AgentTranscriptStore.h"
#include "Core/Agent/ClaudeConversation.h"
#include "Platform/UserDefaults.h"
#include "Views/Agent/AgentPanelView.h"
#include "Views/Agent/AgentTranscriptView.h"
#include "Views/Agent/MessageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qsizetype replyLength = 100'000;
constexpr qsizetype deltaCount = 5'000;

QString replyText()
{
    const QString piece = QStringLiteral(
        "The function **parses** the header and then `reads` each record in turn.\n\n"
        "- the first item names the file\n- the second its size\n\n"
        "```cpp\nint count = records.size();\nfor (int i = 0; i < count; ++i)\n    use(records[i]);\n```\n\n");
    QString text;
    while (text.size() < replyLength)
        text += piece;
    text.truncate(replyLength);
    return text;
}

AgentMessage finalReply(const QString &text)
{
    AgentMessage message;
    message.role = AgentMessage::Role::assistant;
    AgentBlock block;
    block.text = text;
    message.blocks = {block};
    return message;
}

struct PanelWorld {
    QTemporaryDir folder;
    AgentTranscriptStore store{folder.path() + QStringLiteral("/Conversations")};
    ClaudeConversation conversation{WindowScope::main(), store, UserDefaults::standard(),
                                    [this] { return ClaudeConversation::Context{folder.path(), std::nullopt, AgentTrust::readOnly, std::nullopt}; }};
    AgentPanelView panel{conversation, {[] {}, [] {}, [](const QUrl &) {}, [] { return AgentTrust::readOnly; }}};

    PanelWorld()
    {
        panel.resize(380, 640);
        panel.show();
        QApplication::processEvents();
    }
};

// Until the panel has shown all that arrived; the longest turn it took meanwhile.
double awaitPanel(PanelWorld &world)
{
    double longest = 0;
    QElapsedTimer turn;
    while (!world.panel.isCaughtUp()) {
        turn.start();
        QApplication::processEvents();
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return longest;
}

double mainThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void startReply(PanelWorld &world)
{
    world.conversation.apply(AgentEvent{AgentEvent::MessageStarted{QStringLiteral("message-1")}});
    world.conversation.apply(AgentEvent{AgentEvent::BlockStarted{0, AgentBlock::Kind::text, std::nullopt}});
}

void StreamedReply(benchmark::State &state)
{
    const QString text = replyText();
    const qsizetype step = text.size() / deltaCount;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<PanelWorld>();
        state.ResumeTiming();
        startReply(*world);
        QElapsedTimer turn;
        qsizetype delivered = 0;
        for (qsizetype at = 0; at < text.size(); at += step) {
            if (delivered++ % state.range(0) == 0)
                turn.start();
            world->conversation.apply(AgentEvent{AgentEvent::BlockDelta{0, text.mid(at, step)}});
            if (delivered % state.range(0) == 0 || at + step >= text.size()) {
                QApplication::processEvents();
                longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            }
        }
        longest = std::max(longest, awaitPanel(*world));
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["longestTurnMs"] = longest;
}

void StreamedReplyPaced(benchmark::State &state)
{

    const QString text = replyText();
    const qsizetype step = text.size() / deltaCount;
    const qint64 intervalNs = state.range(0) * 1000;
    double longest = 0;
    double cpu = 0;
    for (auto _ : state) {
        auto world = std::make_unique<PanelWorld>();
        const double cpuStart = mainThreadCpuMs();
        startReply(*world);
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qsizetype at = 0;
        QEventLoop loop;
        // Every millisecond, the deltas whose time has come, as one read of the pipe would hold.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, double(now - lastTick) / 1e6 - 1);
            for (; at < text.size() && (at / step) * intervalNs <= now; at += step)
                world->conversation.apply(AgentEvent{AgentEvent::BlockDelta{0, text.mid(at, step)}});
            lastTick = clock.nsecsElapsed();
            if (at >= text.size())
                loop.quit();
        });
        tick.start(1);
        loop.exec();
        tick.stop();
        longest = std::max(longest, awaitPanel(*world));
        cpu = mainThreadCpuMs() - cpuStart;
        state.SetIterationTime(cpu / 1e3);
        world.reset();
    }
    state.counters["mainThreadMs"] = cpu;
    state.counters["longestTurnMs"] = longest;
}

void FinalReplyOnce(benchmark::State &state)
{
    const AgentMessage message = finalReply(replyText());
    for (auto _ : state) {
        QWidget holder;
        holder.resize(380, 640);
        auto *view = new MessageView(message, BlockView::Building::whole, &holder);
        view->setFixedWidth(360);
        view->adjustSize();
        holder.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->height());
    }
}

void TranscriptOpens(benchmark::State &state)
{
    QList<AgentMessage> messages;
    for (int index = 0; index < state.range(0); ++index) {
        AgentMessage message = finalReply(QStringLiteral("Reply %1 with **some** text and `code`, long enough to wrap onto a "
                                                         "second line in the panel.").arg(index));
        message.role = index % 2 ? AgentMessage::Role::assistant : AgentMessage::Role::user;
        messages << message;
    }
    for (auto _ : state) {
        AgentTranscriptView transcript(new QWidget);
        transcript.resize(380, 640);
        transcript.show();
        transcript.showMessages(messages);
        // Until the rows that fill the view are made and drawn.
        qsizetype made = -1;
        while (made != transcript.rows().size()) {
            made = transcript.rows().size();
            QApplication::processEvents();
        }
        benchmark::DoNotOptimize(transcript.grab());
    }
}

} // namespace

BENCHMARK(StreamedReply)->Arg(400)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StreamedReplyPaced)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FinalReplyOnce)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TranscriptOpens)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);
