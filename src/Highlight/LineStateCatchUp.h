#pragma once

#include "Core/Languages/LanguageDefinition.h"
#include "Highlight/LineState.h"
#include "Highlight/LongLineHighlighting.h"
#include "Highlight/Tokenizer.h"
#include "Platform/TextRange.h"

#include <QStringView>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TextStorage;

// Finds the tokenizer states at the starts of many lines on a worker thread, so that a jump to
// the far end of a long text leaves the window free while the lines above it are scanned.
//
// The worker reads the characters where they lie in the storage, so its owner must `stop` it
// before they change or move (`TextStorage::willChangeCharacters`) and before the storage goes.
// Stopping waits only for the line the worker is in. What it found by then stays to be taken:
// those states describe the text as it was, and the owner's edit invalidation then drops those
// the edit touched, as for states found on the main thread.
//
// The states come in order, a batch at a time, to whoever asks (`take`). Main thread only, but
// for the worker itself.
class LineStateCatchUp {
public:
    struct Start {
        // The 1-based line whose starting state `entry` is known, starting at `offset`.
        qint64 line = 1;
        qint64 offset = 0;
        LineState entry = LineState::normal;
        // The line whose starting state the run ends with, and where it starts.
        qint64 targetLine = 1;
        qint64 targetOffset = 0;
        // What earlier scans found of the lines from `line` on (`LineStates::packedScan`, or
        // `LineStates::unknownScan`): a line scanned from the same state is not scanned again.
        std::vector<std::uint8_t> scans;
    };

    // States found, in order: `states[0]` is the state at the start of 1-based line `line`.
    struct Found {
        qint64 line = 0;
        std::vector<LineState> states;
    };

    LineStateCatchUp() = default;
    ~LineStateCatchUp();
    LineStateCatchUp(const LineStateCatchUp &) = delete;
    LineStateCatchUp &operator=(const LineStateCatchUp &) = delete;

    // Starts a run over `storage`'s lines from `from.line` up to `from.targetLine`, after
    // stopping the one before (whose findings not taken are dropped).
    void start(const Tokenizer &tokenizer, const TextStorage &storage, Start from);
    // Whether a run was started and has not been stopped or taken to its end.
    bool isActive() const { return m_worker.joinable(); }
    qint64 targetLine() const { return m_targetLine; }
    // The states found since the last call; a run that has reached its target ends here.
    Found take();
    // Stops the run and waits for the worker to let go of the text.
    void stop();
    // Waits until the run reaches its target or is stopped (for tests and benchmarks).
    void wait();

    // The state line `content` leaves for the next when it starts in `entry`; `read` gives its
    // units, and is asked only when the line must be scanned. A line too long to scan whole
    // carries its entry on (see `LongLineHighlighting`); the INI and diff scanners carry
    // nothing from line to line.
    template <typename Read>
    static LineState exitOf(const Tokenizer &tokenizer, TextRange content, LineState entry, Read &&read);

private:
    void run(const std::stop_token &stop, const Tokenizer &tokenizer, const Start &from,
             const std::vector<QStringView> &pieces);
    void publish(std::vector<LineState> &batch);

    qint64 m_targetLine = 0;
    std::mutex m_lock;
    Found m_found;
    std::atomic<bool> m_reachedTarget = false;
    // Last, so that it is stopped and joined before the rest goes.
    std::jthread m_worker;
};

template <typename Read>
LineState LineStateCatchUp::exitOf(const Tokenizer &tokenizer, TextRange content, LineState entry, Read &&read)
{
    if (content.length <= 0 || LongLineHighlighting::isLong(content.length))
        return entry;
    const LexerKind lexer = tokenizer.lexicon().definition().lexer;
    if (lexer == LexerKind::ini || lexer == LexerKind::diff)
        return LineState::normal;
    return tokenizer.tokenize(read(), content.location, entry, false, [](TextRange, TokenKind) {});
}
