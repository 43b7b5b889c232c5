#include "BenchCorpus.h"

#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <iterator>
#include <random>

namespace BenchCorpus {

QTemporaryDir &privateHome()
{
    static QTemporaryDir folder;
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
    return QString::fromLatin1(statements[random() % std::size(statements)])
        .replace(QLatin1String("%1"), QString::number(line))
        .replace(QLatin1String("%2"), QString::number(random() % 1000));
}

} // namespace

EditedSource editedSource(int count, int changes)
{
    std::mt19937 random(11);
    EditedSource texts;
    const int spacing = changes > 0 ? count / changes : 0;
    for (int line = 0; line < count; ++line) {
        const QString text = statementLine(line, random) + u'\n';
        texts.old += text;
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

} // namespace BenchCorpus
