#pragma once

class QAbstractButton;
class QPainter;

// The rounded backing a glyph button shows under the pointer and while held: the text colour at
// 8 %, at 16 % while pressed, so every small button of the window answers the pointer alike.
namespace HoverBacking {

void paint(QPainter &painter, const QAbstractButton &button);

} // namespace HoverBacking
