// The agent panel's main-thread cost, offscreen, in-process:
//   - StreamedReply/K: a 100 KB reply of Markdown arriving in 5,000 deltas into the panel, K
//     deltas per turn of the event loop (1: the worst the agent's reads can deliver; 400: about
//     what one 64 KB read of the agent's pipe holds), each turn's refresh included; the longest
//     turn is reported as "longestTurnMs".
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

void StreamedReply(benchmark::State &state)
{
    const QString text = replyText();
    const qsizetype step = text.size() / deltaCount;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<PanelWorld>();
        state.ResumeTiming();
        world->conversation.apply(AgentEvent{AgentEvent::MessageStarted{QStringLiteral("message-1")}});
        world->conversation.apply(AgentEvent{AgentEvent::BlockStarted{0, AgentBlock::Kind::text, std::nullopt}});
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
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["longestTurnMs"] = longest;
}

void FinalReplyOnce(benchmark::State &state)
{
    const AgentMessage message = finalReply(replyText());
    for (auto _ : state) {
        QWidget holder;
        holder.resize(380, 640);
        auto *view = new MessageView(message, &holder);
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
BENCHMARK(FinalReplyOnce)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TranscriptOpens)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);
