// Writes the files that bench/open-file opens in the real program, the same on every run:
//
//   open_corpus FOLDER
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

// One register block of a device header: a comment, defines, a struct and its functions.
QByteArray headerBlock(int block)
{
    const QByteArray n = QByteArray::number(block);
    const QByteArray hex = QByteArray::number(block * 16, 16);
    QByteArray out;
    out += "/* Block " + n + ": control and status registers of unit " + n + " */\n";
    out += "#define UNIT_" + n + "_BASE 0x" + hex + "u\n";
    out += "#define UNIT_" + n + "_ENABLE (1u << " + QByteArray::number(block % 32) + ")\n";
    out += "#define UNIT_" + n + "_RESET (1u << " + QByteArray::number((block + 7) % 32) + ")\n";
    out += "\n";
    out += "typedef struct unit_" + n + " {\n";
    out += "    uint32_t control; /* 0x00 */\n";
    out += "    uint32_t status;  /* 0x04 */\n";
    out += "    uint32_t data[" + QByteArray::number(block % 8 + 1) + "];\n";
    out += "    const char *name;\n";
    out += "} unit_" + n + "_t;\n";
    out += "\n";
    out += "int unit_" + n + "_init(unit_" + n + "_t *unit, unsigned flags);\n";
    out += "void unit_" + n + "_reset(unit_" + n + "_t *unit);\n";
    out += "static inline int unit_" + n + "_ready(const unit_" + n + "_t *u) { return u->status & 1; }\n";
    out += "\n";
    return out;
}

QByteArray header(qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 4096);
    out += "#ifndef DEVICE_UNITS_H\n#define DEVICE_UNITS_H\n\n#include <stdint.h>\n\n";
    for (int block = 0;; ++block) {
        const QByteArray next = headerBlock(block);
        if (out.size() + next.size() + 32 > bytes)
            break;
        out += next;
    }
    out += "#endif\n";
    // Comment lines make up the last bytes exactly.
    while (out.size() < bytes)
        out.insert(out.size() - 7, QByteArray(std::min<qint64>(bytes - out.size(), 60) - 1, '/') + '\n');
    return out;
}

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
    if (arguments.size() != 2 || !QDir(arguments.at(1)).exists()) {
        std::fputs("usage: open_corpus FOLDER (an existing folder)\n", stderr);
        return 2;
    }
    const QDir folder(arguments.at(1));
    const bool written = write(folder.filePath(QStringLiteral("header.h")), headerBytes, [] { return header(headerBytes); })
        && write(folder.filePath(QStringLiteral("one-line.json")), headerBytes,
                 [] { return oneLine(headerBytes); })
        && write(folder.filePath(QStringLiteral("empty-lines.txt")), 1'000'000,
                 [] { return QByteArray(1'000'000, '\n'); })
        && write(folder.filePath(QStringLiteral("huge.h")), hugeBytes, [] { return header(hugeBytes); });
    return written ? 0 : 1;
}
