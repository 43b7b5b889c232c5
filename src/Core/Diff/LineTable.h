#pragma once

#include "Core/Diff/LineHasher.h"

#include <QStringView>

#include <bit>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

// The line starts and hashes of a stretch of text, one entry per line. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// Where a line starts, and its hash: the one entry per line a whole-text diff keeps. Line i of
// a table covers [entry i start, entry i + 1 start) with its "\n".
template <typename Offset>
struct LineEntry {
    Offset start;
    quint32 hash;
};

// The lines of [from, to) of a text, two line starts, found and hashed in one pass over it.
// The room is reserved for a line every second unit, but touched only as far as the lines go;
// a stretch of more lines than that (mostly empty ones) counts them first and starts over.
template <typename Offset>
class LineTable {
public:
    LineTable(QStringView text, qsizetype from, qsizetype to)
    {
        if (!fill(text, from, to, (to - from) / 2 + 1))
            fill(text, from, to, QStringView(text.utf16() + from, to - from).count(u'\n') + 1);
    }

    const LineEntry<Offset> *entries() const { return m_entries.get(); }
    qsizetype count() const { return m_count; }

private:
    struct Release {
        void operator()(LineEntry<Offset> *entries) const { ::operator delete(entries); }
    };

    // Finds and hashes the lines into room for `capacity` of them, or answers false when they
    // do not fit.
    bool fill(QStringView text, qsizetype from, qsizetype to, qsizetype capacity)
    {
        const size_t bytes = size_t(capacity + 1) * sizeof(LineEntry<Offset>);
        m_entries = {static_cast<LineEntry<Offset> *>(::operator new(bytes)), Release{}};
        m_count = 0;
        LineEntry<Offset> *entries = m_entries.get();
        // Four units at a time: the search for the break and the hash read the same word.
        const char16_t *units = text.utf16();
        for (qsizetype at = from; at < to;) {
            if (m_count == capacity)
                return false;
            LineHasher hasher;
            qsizetype end = at;
            for (; end + 4 <= to; end += 4) {
                const quint64 word = LineHasher::wordAt(units + end);
                if (const quint64 breaks = breakLanes(word)) {
                    const qsizetype before = std::countr_zero(breaks) / 16;
                    for (qsizetype lane = 0; lane < before; ++lane)
                        hasher.add(units[end + lane]);
                    end += before;
                    break;
                }
                hasher.add(word);
            }
            for (; end < to && units[end] != u'\n'; ++end)
                hasher.add(units[end]);
            entries[m_count++] = {Offset(at), hasher.hashOf(text.sliced(at, end - at))};
            at = end < to ? end + 1 : to;
        }
        entries[m_count] = {Offset(to), 0};
        return true;
    }

    std::unique_ptr<LineEntry<Offset>, Release> m_entries;
    qsizetype m_count = 0;
};

// The tables of the two stretches, the larger pair built on two threads at once.
template <typename Offset>
std::pair<LineTable<Offset>, LineTable<Offset>> tablesOf(QStringView old, qsizetype oldFrom, qsizetype oldTo,
                                                         QStringView new_, qsizetype newFrom, qsizetype newTo)
{
    // Below this a second thread costs more to start than it saves.
    constexpr qsizetype unitsForTwoThreads = qsizetype(1) << 20;
    if (std::min(oldTo - oldFrom, newTo - newFrom) >= unitsForTwoThreads) {
        std::optional<LineTable<Offset>> oldTable;
        std::exception_ptr oldFailure;
        std::optional<std::jthread> oldSide;
        try {
            oldSide.emplace([&] {
                try {
                    oldTable.emplace(old, oldFrom, oldTo);
                } catch (...) {
                    oldFailure = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            // No thread to be had: both on this one, below.
        }
        if (oldSide) {
            LineTable<Offset> newTable(new_, newFrom, newTo);
            oldSide->join();
            if (oldFailure)
                std::rethrow_exception(oldFailure);
            return {std::move(*oldTable), std::move(newTable)};
        }
    }
    return {LineTable<Offset>(old, oldFrom, oldTo), LineTable<Offset>(new_, newFrom, newTo)};
}

} // namespace UnifiedDiffDetail
