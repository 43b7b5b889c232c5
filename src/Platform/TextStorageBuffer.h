/*
 * Declares a text buffer read by offset or by line; characters and line starts change together in
 * replace and reset, so the two agree between calls.
 */
#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// The characters of one storage and where its lines start.
class TextStorageBuffer {
public:
    qsizetype length() const { return m_text.size(); }
    QChar at(qsizetype offset) const { return m_text.at(offset); }
    QString text(TextRange range) const { return m_text.mid(range.location, range.length); }
    void chunks(TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) const;

    void replace(TextRange range, QStringView replacement);
    void reset(const QString &text);

    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    qsizetype lineStart(qsizetype line) const { return m_lineStarts[size_t(line)]; }
    qsizetype lineAt(qsizetype offset) const;

    qsizetype memoryUsage() const;

private:
    QString m_text;
    // Ascending and beginning with 0 even for an empty text, so lineCount is at least 1.
    std::vector<qsizetype> m_lineStarts{0};
};
