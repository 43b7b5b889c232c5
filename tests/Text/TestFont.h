#pragma once

#include <QFont>
#include <QFontDatabase>

// The monospace font the text tests lay out with.
inline QFont testFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(11);
    return font;
}
