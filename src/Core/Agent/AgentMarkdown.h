#pragma once

#include "Core/Preview/PreviewNode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class AgentCharacters;

// The Markdown agents write, read into preview blocks: headings, fenced code, quotes, bullet,
// numbered and task lists, pipe tables, rules and paragraphs, with code spans, links, bold,
// italic and struck-through text inside. Forgiving by design: what it does not know stays text,
// it never fails, and nesting stops at a fixed depth. It is deliberately not CommonMark:
// markers pair inside words, backslashes escape nothing, there is no HTML, no setext heading,
// no indented code. Counts are in user-perceived characters. Every node's source is -1, since a
// reply has no place in an editor's text.
//
// The static operations are pure. An instance keeps the last text it read, so that a reply
// streaming in is read again only from its last top-level blocks.
class AgentMarkdown {
public:
    // The reading of one list line.
    struct Marker {
        // Width of the leading blanks and tabs: a blank 1, a tab 4.
        int indent = 0;
        bool isOrdered = false;
        qint64 number = 1;
        QString content;
        std::optional<bool> checked;

        friend bool operator==(const Marker &, const Marker &) = default;
    };

    struct Emphasis {
        QStringView marker;
        bool isBold = false;
        bool isItalic = false;
        bool isStruckThrough = false;
    };
    // Tried in this order at every position.
    static const std::array<Emphasis, 6> emphasis;

    // Depths above this read as plain text.
    static constexpr int maximumDepth = 3;

    static QList<PreviewNode> blocks(const QStringList &lines, int depth);
    static QList<PreviewSpan> spans(const QString &text, int depth);

    // The blocks of `text` split at line feeds, equal to `blocks(lines, 0)`; when `text` is the
    // text read last with more at its end, only the blocks from before its last complete line
    // are read again.
    const QList<PreviewNode> &read(const QString &text);
    // The index of the first node the last `read` made anew: the nodes before it are the ones
    // the read before returned, unchanged.
    qsizetype readAgainFrom() const { return m_readAgainFrom; }

    // Line tests, each on a trimmed line except `listMarker`.
    static std::optional<QString> fenceMarker(const QString &trimmed);
    struct Heading {
        int level = 1;
        QString text;
    };
    static std::optional<Heading> heading(const QString &trimmed);
    static bool isRule(const QString &trimmed);
    static std::optional<Marker> listMarker(const QString &line);
    static QStringList cells(const QString &trimmed);

    // The first position at or after `from` where the ASCII `needle` stands in `characters`,
    // wholly before `end`; an empty needle is never found. Scans; the inline reader keeps an
    // index of its own so that it never scans one text twice.
    static std::optional<qsizetype> find(QStringView needle, const AgentCharacters &characters,
                                         qsizetype from, qsizetype end);

private:
    class Blocks;
    class Inline;

    QString m_text;
    QList<PreviewNode> m_nodes;
    // Where each top-level node's first line starts, in units of `m_text`.
    QList<qsizetype> m_starts;
    qsizetype m_readAgainFrom = 0;
};
