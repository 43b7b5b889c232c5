#pragma once

#include <QtGlobal>

#include <functional>

// Work on a large buffer split into parts that run side by side: reading a file, decoding it,
// finding its lines. At tens of megabytes the page faults into fresh memory cost as much as the
// work itself, and both spread over the cores.
namespace ParallelParts {

// How many parts a buffer of `size` bytes is worth: one per `bytesPerPart`, at most one per core
// and at most `mostParts`; at least 1.
int count(qsizetype size, qsizetype bytesPerPart = qsizetype(2) << 20, int mostParts = 8);

// Runs work(0) … work(parts - 1), each part on a thread of its own but the first, which runs
// on the caller's; returns once all have. Parts no thread could be started for run on the
// caller's thread too.
void run(int parts, const std::function<void(int part)> &work);

// Splits items 0 … count - 1 into at most `parts` consecutive runs, none empty, and runs
// work(part, from, end) for each, side by side as `run` does; a run ends where the next begins.
void runOver(qsizetype count, int parts, const std::function<void(int part, qsizetype from, qsizetype end)> &work);

} // namespace ParallelParts
