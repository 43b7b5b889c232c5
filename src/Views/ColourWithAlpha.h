#pragma once

#include <QColor>

// `colour` at `alpha`, for the faint and secondary marks drawn in a text or accent colour.
inline QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}
