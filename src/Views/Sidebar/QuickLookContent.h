#pragma once

#include <QImage>
#include <QString>

#include <expected>

class QWidget;

// What the preview window shows for one file, by what the file is: text with the colours of
// its language, a picture Qt can read, the first page of a PDF, or a card of the file's facts.
namespace QuickLookContent {

enum class Kind { text, image, pdf, info };

// How much of a text file the preview reads.
inline constexpr qint64 textLimit = 512 * 1024;

// Decided by the file's name and first bytes; anything unreadable gets the card.
Kind kindOf(const QString &path);

// The view of the file at `path`, made for the preview window.
QWidget *make(const QString &path, QWidget *parent = nullptr);

// The first page of the PDF at `path`, rendered `width` pixels wide; the reason in words when
// it cannot be.
[[nodiscard]] std::expected<QImage, QString> firstPdfPage(const QString &path, int width);

} // namespace QuickLookContent
