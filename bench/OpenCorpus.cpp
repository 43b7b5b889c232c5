// Writes the files that bench/open-file opens in the real program, the same on every run:
//
//   open_corpus FOLDER     (made when it does not exist yet)
//
//   header.h       25 MB of C declarations in about 740,000 lines (just under the size that
//                  asks before opening)
//   one-line.json  25 MB of minified JSON on one line
//   empty-lines.txt  one million empty lines
//   huge.h         200 MB of the same declarations (opens after "This file is large")
//
// A file that already has its size is left as it is.

#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 headerBytes = 25'000'000;
constexpr qint64 hugeBytes = 200'000'000;

// Minified JSON, padded with spaces before its closing bracket to the size, and one "\n".
QByteArray oneLine(qint64 bytes)
{
    QByteArray out = BenchCorpus::minifiedJson(bytes - 200).toLatin1();
    out.insert(out.size() - 1, QByteArray(bytes - 1 - out.size(), ' '));
    return out + '\n';
}

bool write(const QString &path, qint64 size, const std::function<QByteArray()> &contents)
{
    if (QFileInfo(path).size() == size)
        return true;
    QFile file(path);
    const QByteArray bytes = contents();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "open_corpus: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %lld bytes, %lld lines\n", qPrintable(path), static_cast<long long>(bytes.size()),
                static_cast<long long>(bytes.count('\n')));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: open_corpus FOLDER\n", stderr);
        return 2;
    }
    if (!QDir().mkpath(arguments.at(1))) {
        std::fprintf(stderr, "open_corpus: the folder %s could not be made\n", qPrintable(arguments.at(1)));
        return 1;
    }
    const QDir folder(arguments.at(1));
    const bool written = write(folder.filePath(QStringLiteral("header.h")), headerBytes, [] { return BenchCorpus::deviceHeader(headerBytes); })
        && write(folder.filePath(QStringLiteral("one-line.json")), headerBytes,
                 [] { return oneLine(headerBytes); })
        && write(folder.filePath(QStringLiteral("empty-lines.txt")), 1'000'000,
                 [] { return QByteArray(1'000'000, '\n'); })
        && write(folder.filePath(QStringLiteral("huge.h")), hugeBytes, [] { return BenchCorpus::deviceHeader(hugeBytes); });
    return written ? 0 : 1;
}
