#pragma once

#include "Core/Preview/PreviewStyle.h"

#include <QString>
#include <QUrl>

// The values of a preview style whose change calls for writing the preview again. A theme's
// colours are not among them: a theme is known by its id.
struct PreviewStyleKey {
    QString theme;
    qreal bodySize = 0;
    QString codeFont;
    qreal codeSize = 0;
    QUrl baseUrl;

    static PreviewStyleKey of(const PreviewStyle &style);

    friend bool operator==(const PreviewStyleKey &, const PreviewStyleKey &) = default;
};
