#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

// One landmark of a document's symbol list: a function, class, heading, section and the like,
// as a pattern of its language found it. A fresh `id` per symbol and per extraction, so the lists
// of two extractions never share an entry even when the text is the same.
struct DocumentSymbol {
    QUuid id;
    // The captured text without white space or line breaks at either end.
    QString name;
    // The label of the pattern that found it: "func", "class", "heading", "section"...
    QString kind;
    // 1-based line of the start of the captured text.
    qint64 line = 0;
    // UTF-16 offset of the start of the captured text, before trimming.
    qint64 location = 0;

    friend bool operator==(const DocumentSymbol &, const DocumentSymbol &) = default;
};

size_t qHash(const DocumentSymbol &symbol, size_t seed = 0) noexcept;
