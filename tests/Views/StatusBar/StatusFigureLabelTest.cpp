/*
 * Checks that the status bar's figure label, when it draws its glyphs itself, gives the same
 * pixels as an ordinary QLabel, and that it leaves the drawing to the label once the script or the
 * alignment rules that out. Both labels go through painted(), so font, text, size and image format
 * match and a difference can only come from the drawing.
 */
#include "Views/StatusBar/StatusFigureLabel.h"

#include "Views/StatusBar/StatusBarStyle.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

QImage painted(QLabel &label, const QString &text, const QSize &size)
{
    label.setFont(StatusBarStyle::font(label.font()));
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
    label.resize(size);
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(StatusFigureLabelTest, PaintsItsFigureAsAPlainLabelDoes)
{
    const QString figures[] = {
        QStringLiteral("length: 25123456   lines: 740008"),
        QStringLiteral("Ln: 370012   Col: 27   Sel: 0 | 0"),
        QStringLiteral("Ln: 1   Col: 1   Sel: 12 | 2"),
    };
    for (const QString &figure : figures) {
        QLabel plain;
        StatusFigureLabel direct;
        // Measured in the label's first font, before painted() sets the status bar's; twice the
        // advance leaves room should that font be wider.
        const QSize size = QSize(plain.fontMetrics().horizontalAdvance(figure) * 2, 24);
        const QImage expected = painted(plain, figure, size);
        const QImage actual = painted(direct, figure, size);
        EXPECT_TRUE(direct.drawsGlyphsDirectly()) << figure.toStdString();
        EXPECT_EQ(actual, expected) << figure.toStdString();
    }
}

TEST(StatusFigureLabelTest, LeavesTextThatNeedsShapingToTheLabel)
{
    StatusFigureLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setText(QStringLiteral("Ln: 3   Col: 4"));
    EXPECT_TRUE(label.drawsGlyphsDirectly());
    label.setText(QStringLiteral("السطر: 3"));
    EXPECT_FALSE(label.drawsGlyphsDirectly()) << "another script";
    // Back to Latin text first, so that the alignment alone can be the reason for the refusal.
    label.setText(QStringLiteral("Ln: 3"));
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(label.drawsGlyphsDirectly()) << "another alignment";
}
