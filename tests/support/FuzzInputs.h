#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <random>
#include <span>

// What the short fuzzer runs of the test suite share: the saved corpus of a fuzzer, and inputs
// mutated from it with a fixed seed, so every run replays the same inputs.
namespace FuzzInputs {

// Every file in `folder`, in name order.
QList<QByteArray> corpus(const QString &folder);

// A number below `bound` (0 for an empty range).
qsizetype below(qsizetype bound, std::mt19937 &random);

// `bytes` with one to four changes: a byte overwritten, inserted or removed, a cut, a piece of
// another seed spliced in, or one of `tokens` inserted.
QByteArray scrambled(QByteArray bytes, const QList<QByteArray> &seeds, std::span<const char *const> tokens,
                     std::mt19937 &random);

} // namespace FuzzInputs
