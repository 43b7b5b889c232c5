#pragma once

#include <QString>

#include <optional>

// A run of preview text with one set of styles.
struct PreviewSpan {
    QString text;
    bool isBold = false;
    bool isItalic = false;
    bool isCode = false;
    bool isStruckThrough = false;
    // The target as written: a QUrl would decode and re-encode it, and a relative target is
    // resolved only when it is drawn (PreviewText::url).
    std::optional<QString> link;

    // Text with no style and no link.
    static PreviewSpan plain(QString text)
    {
        PreviewSpan span;
        span.text = std::move(text);
        return span;
    }

    friend bool operator==(const PreviewSpan &, const PreviewSpan &) = default;
};
