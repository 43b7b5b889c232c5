// The reader of agents' Markdown beside Debian's cmark-gfm (with the table, strikethrough and
// tasklist extensions) on the same texts in the same run, each the fastest of --runs (9), which
// a busy machine disturbs least, the peer timed as a whole process from outside as a person would
// run it on the file:
//   corpus     Markdown files of /usr/share/doc (or --corpus FOLDER), sorted, up to 4.2 MB;
//              each file read as one reply. Target: at most 2x cmark-gfm.
//   brackets   200,000 "[" and 800,000: at most 2x cmark-gfm, and the 4x file at most 5x
//              our own time on the smaller (linear).
//   links      50,000 "[a](" and 200,000: the same two checks.
//   backticks  runs of 1 to 630 backticks and of 1 to 1,260, a blank after each: the linear
//              check only (cmark-gfm is too quick there to divide by).
//   stream     the largest corpus file streamed in 100-unit pieces through one reader: the
//              slowest and the median piece, which must stay well under a frame (16 ms).
// Prints every ratio and last `worst ratio R` against its limit.
//
//   agent_markdown_against_cmark [--runs N] [--corpus FOLDER] [--only WORKLOAD]

#include "Core/Agent/AgentMarkdown.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 corpusBytes = 4200 * 1000;

struct Options {
    int runs = 9;
    QString corpus = QStringLiteral("/usr/share/doc");
    // One workload by its name (corpus, brackets, links, backticks, stream), to look at closer.
    QString only;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int at = 1; at + 1 < argc; ++at) {
        const QByteArray name = argv[at];
        if (name == "--runs")
            options.runs = std::max(1, std::atoi(argv[++at]));
        else if (name == "--corpus")
            options.corpus = QFile::decodeName(argv[++at]);
        else if (name == "--only")
            options.only = QString::fromUtf8(argv[++at]);
    }
    return options;
}

double median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

double timed(int runs, const std::function<void()> &work)
{
    double fastest = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        fastest = run == 0 ? seconds : std::min(fastest, seconds);
    }
    return fastest;
}

void readReply(const QString &text)
{
    const QList<PreviewNode> nodes = AgentMarkdown::blocks(text.split(u'\n'), 0);
    if (nodes.size() < 0)
        std::puts("");
}

double cmarkSeconds(const QString &program, const QStringList &files, int runs)
{
    return timed(runs, [&] {
        QProcess cmark;
        cmark.setStandardOutputFile(QProcess::nullDevice());
        cmark.start(program, QStringList{"-e", "table", "-e", "strikethrough", "-e", "tasklist"} + files);
        cmark.waitForFinished(-1);
    });
}

QStringList corpusFiles(const QString &folder, qint64 &bytes)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    QStringList taken;
    bytes = 0;
    for (const QString &path : found) {
        const qint64 size = QFileInfo(path).size();
        if (bytes + size > corpusBytes)
            continue;
        taken.append(path);
        bytes += size;
    }
    return taken;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Report {
    double worst = 0;
    bool met = true;

    void ratio(const char *what, double ratio, double limit)
    {
        std::printf("  %-44s %7.2fx  (limit %.1fx) %s\n", what, ratio, limit, ratio <= limit ? "met" : "MISSED");
        worst = std::max(worst, ratio / limit);
        met = met && ratio <= limit;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    QTemporaryDir scratch;
    Report report;

    qint64 bytes = 0;
    const QStringList files = corpusFiles(options.corpus, bytes);
    QStringList texts;
    for (const QString &path : files)
        texts.append(readText(path));
    const auto wanted = [&options](const char *name) { return options.only.isEmpty() || options.only == QLatin1String(name); };
    const double ours = !wanted("corpus") ? 0 : timed(options.runs, [&] {
        for (const QString &text : texts)
            readReply(text);
    });
    std::printf("corpus: %lld files, %.2f MB from %s\n", qlonglong(files.size()), double(bytes) / 1e6,
                qPrintable(options.corpus));
    std::printf("  ours %.3f s", ours);
    if (!wanted("corpus")) {
        std::printf(", skipped\n");
    } else if (!cmark.isEmpty()) {
        const double peer = cmarkSeconds(cmark, files, options.runs);
        std::printf(", cmark-gfm %.3f s\n", peer);
        report.ratio("corpus / cmark-gfm", ours / peer, 2);
    } else {
        std::printf("; cmark-gfm is not installed, skipped\n");
    }

    struct Hostile {
        const char *name;
        QString piece;
        qsizetype count;
        bool againstPeer;
    };
    const auto backticks = [](int longest) {
        QString text;
        for (int run = 1; run <= longest; ++run)
            text += QString(run, u'`') + u' ';
        return text;
    };
    const Hostile hostile[] = {
        {"brackets", QStringLiteral("["), 200000, true},
        {"links", QStringLiteral("[a]("), 50000, true},
    };
    const auto timeText = [&](const QString &name, const QString &text, double &peer) {
        const QString path = scratch.filePath(name + QStringLiteral(".md"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.close();
        peer = cmark.isEmpty() ? 0 : cmarkSeconds(cmark, {path}, options.runs);
        return timed(options.runs, [&] { readReply(text); });
    };
    for (const Hostile &each : hostile) {
        if (!wanted(each.name))
            continue;
        double peerSmall = 0;
        double peerLarge = 0;
        const double small = timeText(QString::fromLatin1(each.name), each.piece.repeated(each.count), peerSmall);
        const double large = timeText(QString::fromLatin1(each.name) + u'4', each.piece.repeated(4 * each.count), peerLarge);
        std::printf("%s: %lld and %lld: ours %.3f s and %.3f s, cmark-gfm %.3f s and %.3f s\n", each.name,
                    qlonglong(each.count), qlonglong(4 * each.count), small, large, peerSmall, peerLarge);
        if (peerSmall > 0)
            report.ratio(qPrintable(QStringLiteral("%1 / cmark-gfm").arg(QString::fromLatin1(each.name))), small / peerSmall, 2);
        report.ratio(qPrintable(QStringLiteral("%1 4x / ours").arg(QString::fromLatin1(each.name))), large / small, 5);
    }
    if (wanted("backticks")) {
        double peerSmall = 0;
        double peerLarge = 0;
        const double small = timeText(QStringLiteral("ticks"), backticks(630), peerSmall);
        const double large = timeText(QStringLiteral("ticks2"), backticks(1260), peerLarge);
        std::printf("backticks: runs to 630 and 1,260: ours %.4f s and %.4f s, cmark-gfm %.3f s and %.3f s\n", small,
                    large, peerSmall, peerLarge);
        report.ratio("backticks 4x / ours", large / small, 5);
    }

    // One long reply as it streams in: each piece is read through the kept reader.
    const auto largest = std::max_element(texts.begin(), texts.end(),
                                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    if (largest != texts.end() && wanted("stream")) {
        const QString &reply = *largest;
        std::vector<double> pieces;
        AgentMarkdown reader;
        for (qsizetype end = 100; end < reply.size() + 100; end += 100) {
            const QString sofar = reply.left(end);
            QElapsedTimer timer;
            timer.start();
            reader.read(sofar);
            pieces.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const double slowest = *std::max_element(pieces.begin(), pieces.end());
        std::printf("stream: %lld units in %zu pieces of 100: median %.3f ms, slowest %.3f ms a piece\n",
                    qlonglong(reply.size()), pieces.size(), median(pieces), slowest);
        report.ratio("slowest piece / 16 ms frame", slowest / 16.0, 0.25);
    }
    std::printf("worst ratio %.2f of its limit: %s\n", report.worst, report.met ? "every target met" : "a target MISSED");
    return report.met ? 0 : 1;
}
