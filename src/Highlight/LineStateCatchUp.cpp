#include "Highlight/LineStateCatchUp.h"

#include "Text/TextStorage.h"

#include <utility>

namespace {

// States go to the main thread this many at a time: often enough that a pane nearer than the
// target is coloured before the run ends, seldom enough that the lock costs nothing.
constexpr size_t batchSize = 16'384;

// The lines of a stretch of text that lies in pieces (the storage's, on either side of its
// gap), one at a time, without their line breaks. A line across two pieces is joined in a
// buffer of its own.
class PieceLines {
public:
    PieceLines(const std::vector<QStringView> &pieces, qint64 offset)
        : m_pieces(pieces)
        , m_offset(offset)
    {
    }

    // The next line's content and its units (valid until the next call); false past the end.
    bool next(TextRange &content, QStringView &units)
    {
        m_joined.clear();
        bool joined = false;
        for (; m_piece < m_pieces.size(); ++m_piece, m_at = 0) {
            const QStringView piece = m_pieces[m_piece];
            const qsizetype lineBreak = piece.indexOf(u'\n', m_at);
            const QStringView part = piece.sliced(m_at, (lineBreak < 0 ? piece.size() : lineBreak) - m_at);
            if (lineBreak < 0) {
                m_joined.insert(m_joined.end(), part.utf16(), part.utf16() + part.size());
                joined = true;
                continue;
            }
            m_at = lineBreak + 1;
            if (joined) {
                m_joined.insert(m_joined.end(), part.utf16(), part.utf16() + part.size());
                units = QStringView(m_joined.data(), qsizetype(m_joined.size()));
            } else {
                units = part;
            }
            return finish(content, units, 1);
        }
        if (!joined)
            return false;
        units = QStringView(m_joined.data(), qsizetype(m_joined.size()));
        return finish(content, units, 0);
    }

private:
    bool finish(TextRange &content, QStringView &units, qint64 breakLength)
    {
        content = TextRange{m_offset, units.size()};
        m_offset += units.size() + breakLength;
        // A "\r" before the break is part of the break, as in the highlighter's own lines.
        if (!units.isEmpty() && units.back() == u'\r') {
            units.chop(1);
            --content.length;
        }
        return true;
    }

    const std::vector<QStringView> &m_pieces;
    size_t m_piece = 0;
    qsizetype m_at = 0;
    qint64 m_offset = 0;
    std::vector<char16_t> m_joined;
};

} // namespace

LineStateCatchUp::~LineStateCatchUp()
{
    stop();
}

void LineStateCatchUp::start(const Tokenizer &tokenizer, const TextStorage &storage, Start from)
{
    stop();
    std::vector<QStringView> pieces;
    storage.enumerateChunks(TextRange::fromBounds(from.offset, from.targetOffset), [&pieces](QStringView chunk, qsizetype) {
        pieces.push_back(chunk);
        return true;
    });
    {
        const std::lock_guard guard(m_lock);
        m_found = Found{from.line + 1, {}};
    }
    m_reachedTarget = false;
    m_targetLine = from.targetLine;
    m_worker = std::jthread([this, tokenizer, from = std::move(from), pieces = std::move(pieces)](std::stop_token stop) {
        run(stop, tokenizer, from, pieces);
    });
}

LineStateCatchUp::Found LineStateCatchUp::take()
{
    Found taken;
    {
        const std::lock_guard guard(m_lock);
        taken = std::exchange(m_found, Found{m_found.line + qint64(m_found.states.size()), {}});
    }
    if (m_reachedTarget && m_worker.joinable())
        m_worker.join();
    return taken;
}

void LineStateCatchUp::stop()
{
    if (!m_worker.joinable())
        return;
    m_worker.request_stop();
    m_worker.join();
}

void LineStateCatchUp::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void LineStateCatchUp::run(const std::stop_token &stop, const Tokenizer &tokenizer, const Start &from,
                           const std::vector<QStringView> &pieces)
{
    PieceLines lines(pieces, from.offset);
    std::vector<LineState> batch;
    batch.reserve(batchSize);
    LineState state = from.entry;
    TextRange content;
    QStringView units;
    qint64 line = from.line;
    // The stop is looked at once a line, so that whoever waits for it waits one line at most.
    for (; line < from.targetLine && !stop.stop_requested() && lines.next(content, units); ++line) {
        const size_t index = size_t(line - from.line);
        const std::uint8_t scan = index < from.scans.size() ? from.scans[index] : LineStates::unknownScan;
        if (LineStates::scanEntry(scan) == state)
            state = LineStates::scanExit(scan);
        else
            state = exitOf(tokenizer, content, state, [&units] { return units; });
        batch.push_back(state);
        if (batch.size() >= batchSize)
            publish(batch);
    }
    publish(batch);
    m_reachedTarget = line == from.targetLine;
}

void LineStateCatchUp::publish(std::vector<LineState> &batch)
{
    const std::lock_guard guard(m_lock);
    m_found.states.insert(m_found.states.end(), batch.begin(), batch.end());
    batch.clear();
}
