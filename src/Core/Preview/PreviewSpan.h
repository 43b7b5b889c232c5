#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A run of preview text with one set of styles.
struct PreviewSpan {
    QString text;
    bool isBold = false;
    bool isItalic = false;
    bool isCode = false;
    bool isStruckThrough = false;
    std::optional<QUrl> link;

    // Text with no style and no link.
    static PreviewSpan plain(QString text)
    {
        PreviewSpan span;
        span.text = std::move(text);
        return span;
    }

    friend bool operator==(const PreviewSpan &, const PreviewSpan &) = default;
};
