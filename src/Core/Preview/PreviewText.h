#pragma once

#include "Core/Preview/PreviewStyle.h"

#include <QString>
#include <QUrl>

#include <optional>

// The one rule by which every renderer turns a span's link target into something to open.
namespace PreviewText {

// A target with a scheme, unchanged; none for "#fragment" alone or without a base folder;
// otherwise the file at the target's path (before any "#") in the base folder, "." and ".."
// resolved, "/" absolute, percent escapes taken literally.
std::optional<QUrl> url(const QString &target, const PreviewStyle &style);

} // namespace PreviewText
