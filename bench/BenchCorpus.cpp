/*
 * Builds the texts the benchmarks run on from fixed templates and running line or block numbers,
 * and points the program's home folders at a temporary one. No clock or varying seed enters, so
 * equal arguments give equal text. The large source and the temporary home are function-local
 * statics, made on first use and shared from then on, while the other generators build a new text
 * on each call.
 */
#include "BenchCorpus.h"

#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <random>

namespace BenchCorpus {

QTemporaryDir &privateHome()
{
    static QTemporaryDir folder;
    // The static's initialiser runs once, so later calls only return the folder. The variables
    // name subfolders that are not created here, and they are set before the defaults are reset.
    static const bool redirected = [] {
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QFile::encodeName(folder.path() + QLatin1Char('/') + QString::fromLatin1(variable)));
        UserDefaults::resetForTesting();
        return true;
    }();
    Q_UNUSED(redirected);
    return folder;
}

namespace {

constexpr int sourceLines = 500'000;

// Line bodies; "%1" is replaced by the line number.
const char *const bodies[] = {
    "if (value_%1 > limit && !cache.contains(key)) {",
    "return compute(value_%1, %1);",
    "result += compute(alpha_%1, beta) * 0.5; // scaled once",
    "}",
    "// %1: keeps the ordering stable for callers",
    "for (int i = 0; i < count_%1; ++i) total += items[i].weight * scale;",
    "auto result = service.lookup(\"key-%1\", options);",
    "",
    "std::vector<std::string> names = collect(scope_%1);",
    "}",
    "emit progress(%1, \"reading the next part of the input\", percent);",
    "while (queue.size() > %1) queue.pop_front();",
    "",
    "if (cache_%1.contains(key) && !stale) return cache_%1.value(key);",
};

const char *const statements[] = {
    "    if (value_%1 > limit) {",
    "        return compute(value_%1, %2);",
    "    }",
    "    // Keeps the cache warm for request %1 of %2",
    "    for (int i = 0; i < count_%1; ++i) total += items[i].weight * %2;",
    "    auto result = service.lookup(\"key-%1\", options_%2);",
    "",
    "    const std::string name = prefix + std::to_string(%1 + %2);",
    "}",
    "    while (queue.size() > %1) queue.pop_front(%2);",
};

QString statementLine(int line, std::mt19937 &random)
{
    // Two numbers are drawn for each line, the template first and then the value for %2, even when
    // the template has no %2. Taking the remainder directly, rather than through a standard
    // distribution, keeps the text the same with every standard library.
    return QString::fromLatin1(statements[random() % std::size(statements)])
        .replace(QLatin1String("%1"), QString::number(line))
        .replace(QLatin1String("%2"), QString::number(random() % 1000));
}

// One register block of a device header: a comment, defines, a struct and its functions.
QByteArray headerBlock(int block)
{
    const QByteArray n = QByteArray::number(block);
    // Blocks lie 16 bytes apart: block 31 gets the base 0x1f0.
    const QByteArray hex = QByteArray::number(block * 16, 16);
    QByteArray out;
    out += "/* Block " + n + ": control and status registers of unit " + n + " */\n";
    out += "#define UNIT_" + n + "_BASE 0x" + hex + "u\n";
    out += "#define UNIT_" + n + "_ENABLE (1u << " + QByteArray::number(block % 32) + ")\n";
    // The remainder keeps the shift below 32: block 25 enables bit 25 and resets bit 0.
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

} // namespace

EditedSource editedSource(int count, int changes)
{
    std::mt19937 random(11);
    EditedSource texts;
    // One line changes in each stretch of this many. With more changes than lines it is 0, and
    // then none is changed.
    const int spacing = changes > 0 ? count / changes : 0;
    for (int line = 0; line < count; ++line) {
        const QString text = statementLine(line, random) + u'\n';
        texts.old += text;
        // A rewrite draws its new lines from the same generator, so its old text also differs from
        // that of an edit with the same count.
        if (changes < 0)
            texts.new_ += statementLine(line + count, random) + u'\n';
        else if (spacing > 0 && line % spacing == spacing * 37 / 100 && line / spacing < changes)
            texts.new_ += QStringLiteral("    changed(%1);\n").arg(line);
        else
            texts.new_ += text;
    }
    return texts;
}

const QString &largeSource()
{
    static const QString text = [] {
        const QString longNote = QStringLiteral(" /* a longer note that runs on well past the edge of the pane */").repeated(2);
        QString out;
        out.reserve(26'000'000);
        for (int line = 0; line < sourceLines; ++line) {
            const int depth = (line / 5) % 6;
            out += line % 3 == 0 ? QString(depth, u'\t') : QString(depth * 4, u' ');
            out += QString::fromLatin1(bodies[line % std::size(bodies)]).replace(QStringLiteral("%1"), QString::number(line));
            if (line % 97 == 0)
                out += longNote;
            // A break after the last line would add an empty line to the count.
            if (line + 1 < sourceLines)
                out += u'\n';
        }
        return out;
    }();
    return text;
}

QString minifiedJson(qsizetype units)
{
    QString out;
    out.reserve(units + 100);
    out += u'[';
    for (int i = 0; out.size() < units; ++i)
        out += QStringLiteral("{\"id\":%1,\"name\":\"item-%1\",\"tags\":[\"a\",\"b\"],\"price\":%2.5},").arg(i).arg(i % 97);
    // The empty object takes up the comma left by the last item, which keeps the JSON valid; for
    // units of 1 or less the result is [{}].
    out += QStringLiteral("{}]");
    return out;
}

QString numberedLines(qsizetype count)
{
    static const QString words = QStringLiteral(" alpha beta gamma delta epsilon zeta eta theta");
    QString out;
    out.reserve(count * 16);
    for (qsizetype line = 0; line < count; ++line) {
        out += QString::number(line);
        out += QStringView(words).first(line % 16);
        out += u'\n';
    }
    return out;
}

QByteArray deviceHeader(qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 4096);
    out += "#ifndef DEVICE_UNITS_H\n#define DEVICE_UNITS_H\n\n#include <stdint.h>\n\n";
    for (int block = 0;; ++block) {
        const QByteArray next = headerBlock(block);
        // The 32 bytes leave room for the closing #endif, and the padding below fills what
        // remains.
        if (out.size() + next.size() + 32 > bytes)
            break;
        out += next;
    }
    // The 7 in the insertion below is the length of this line with its break, so the padding lands
    // before it. If 130 bytes are missing, the passes add 60, 60 and 10. Nothing is ever trimmed.
    out += "#endif\n";
    // Comment lines make up the last bytes exactly.
    while (out.size() < bytes)
        out.insert(out.size() - 7, QByteArray(std::min<qint64>(bytes - out.size(), 60) - 1, '/') + '\n');
    return out;
}

} // namespace BenchCorpus
