#pragma once

#include "Core/Find/FileSearchQuery.h"
#include "Core/Find/FindError.h"
#include "Core/Find/FindPattern.h"
#include "Platform/TextRange.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <optional>

class FindMatcher;

// The query of find and replace in files, compiled for one thread: the worker that holds it
// compiled it itself, so no compiled expression is ever shared. It decides cheaply, from a
// file's bytes, whether the file can match at all, and matches a file's text within the
// budget of one file.
class FileQueryMatcher {
public:
    // `isCancelled` is asked while a file is matched; an empty one never cancels.
    FileQueryMatcher(const FileSearchQuery &query, std::function<bool()> isCancelled = {});

    // False for an empty query or an expression that does not compile: nothing matches.
    bool isUsable() const { return m_usable; }
    const FindPattern &pattern() const { return m_pattern; }

    // Whether bytes read from a file may hold a match: false only when the needle is missing
    // and the bytes are such that every match would have to contain it.
    bool mayMatch(QByteArrayView bytes) const;

    // Calls `visit` with each match in `text`, in order, until it returns false. An error when
    // matching ran past the budget or the search was cancelled: what was found is then no good.
    [[nodiscard]] std::expected<void, FindError>
    forEachMatch(QStringView text, const std::function<bool(const FindMatcher &)> &visit) const;
    // The same for `text` decoded from `bytes`, which may spare the engine most of the text:
    // when no match can reach past a line and the bytes are ASCII (so a byte is a unit of the
    // text), only the lines whose bytes hold the needle are matched.
    [[nodiscard]] std::expected<void, FindError> forEachMatch(QStringView text, QByteArrayView bytes,
                                                              const std::function<bool(const FindMatcher &)> &visit) const;
    // The first `limit` matches (all with a negative limit).
    [[nodiscard]] std::expected<QList<TextRange>, FindError> ranges(QStringView text, qsizetype limit) const;
    [[nodiscard]] std::expected<QList<TextRange>, FindError> ranges(QStringView text, QByteArrayView bytes,
                                                                   qsizetype limit) const;

    // Whether no match of the query can hold a line break: an expression made of plain
    // characters, "." and the classes and anchors of one letter that never take a break (\w,
    // \d, \b…), without sets or groups with flags; plain text without a break.
    static bool staysOnOneLine(const FileSearchQuery &query);

private:
    // The lines of ASCII `bytes` that hold the needle, in order; none when all the text must be
    // matched.
    std::optional<QList<TextRange>> linesToMatch(QStringView text, QByteArrayView bytes) const;
    [[nodiscard]] std::expected<void, FindError> forEachMatchIn(QStringView text, const QList<TextRange> &lines,
                                                                const std::function<bool(const FindMatcher &)> &visit) const;

    FindPattern m_pattern;
    std::optional<QByteArray> m_needle;
    std::function<bool()> m_isCancelled;
    bool m_usable = false;
    bool m_staysOnOneLine = false;
};
