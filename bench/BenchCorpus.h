#pragma once

// The large test texts the benchmark programs share, generated the same on every run.

#include <QByteArray>
#include <QString>

class QTemporaryDir;

namespace BenchCorpus {

// A home of the program's own (HOME and the XDG folders), made before anything reads a
// setting, so that a bench never touches the user's own.
QTemporaryDir &privateHome();

// About 25 MB of C++-like source in 500,000 lines: nested blocks indented by spaces and by
// tabs, comments, blank lines and a long line now and then. Generated once per program.
const QString &largeSource();

// A C header of device registers, `bytes` long exactly (Latin-1): 25 MB make about 740,000
// lines, the large file bench/open-file and bench/e2e open.
QByteArray deviceHeader(qint64 bytes);

// One line of minified JSON, `units` UTF-16 units long or a little more.
QString minifiedJson(qsizetype units);

// `count` numbered lines of at most 22 characters, each ended by "\n": a log or a data file,
// where the breaks are a large share of the text.
QString numberedLines(qsizetype count);

// Two versions of a file of code-like lines, one in five blank or a lone brace and the rest
// mostly different from each other: `count` lines, and beside them the same with `changes`
// lines replaced, evenly spread; or, when `changes` is negative, a rewrite with as many lines of
// the same kind, so that only blank lines and braces recur.
struct EditedSource {
    QString old;
    QString new_;
};
EditedSource editedSource(int count, int changes);

} // namespace BenchCorpus
