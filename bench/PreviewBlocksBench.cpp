// The preview's block views beside the plain Qt that would draw the same things:
// - a figure of 4,000 shapes painted by PreviewFigurePainter, beside QSvgRenderer drawing the
//   same shapes written as SVG, at the same size into the same kind of image;
// - a column of 200 paragraph block views laid out at a width (made, then laid out; and laid
//   out again at another width), beside a column of word-wrapping QLabels of the same texts.

#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewFigurePainter.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Compares drawing and laying out preview content with the plain Qt route to the same result.
// benchFigure makes one grid of shapes that goes either straight to PreviewFigurePainter or
// through benchSvg to QSvgRenderer, with benchStyle settling the colours for both. benchTexts
// likewise feeds both blockColumn and labelColumn, and layOut sizes either column in the same way.
// Each pair of benchmarks differs in what is prepared before the loop and what is made inside it,
// which separates the cost of building from that of painting or laying out again.
constexpr int figureSide = 1000;
// At 64 to a row this fills 62 rows and half of another. The last column starts at 976.5 and the
// last row at 961, so the shapes stay inside the 1,000-unit side.
constexpr int shapeCount = 4000;

// Both sides of a comparison must use this style, since named inks get their colours from it.
PreviewStyle benchStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    style.bodySize = 11;
    return style;
}

// Boxes, ellipses, dashed polylines with arrows and labels in a grid over the figure.
PreviewFigure benchFigure()
{
    using Kind = PreviewInk::Kind;
    PreviewFigure figure;
    figure.width = figure.height = figureSide;
    for (int i = 0; i < shapeCount; ++i) {
        // Shape 130 lands in column 2 of row 2, at (31, 31), and 130 % 4 = 2 makes it a line. As
        // 64 is a multiple of 4, each column holds a single kind of shape.
        const double x = (i % 64) * 15.5;
        const double y = (i / 64) * 15.5;
        switch (i % 4) {
        case 0:
            figure.shapes.append(PreviewShape::box(
                {x, y, 12, 9, 3, PreviewInk::named(Kind::surface), PreviewInk::named(Kind::accent), 1, false}));
            break;
        case 1:
            figure.shapes.append(PreviewShape::ellipse(
                {x, y, 12, 9, 0, PreviewInk::fromRgb(0x3C8DDE), PreviewInk::named(Kind::foreground), 1.5, true}));
            break;
        case 2: {
            PreviewFigureLine line;
            line.points = {{x, y}, {x + 6, y + 10}, {x + 13, y + 2}};
            line.stroke = PreviewInk::named(Kind::negative);
            line.strokeWidth = 1;
            line.isDashed = true;
            // benchSvg draws a head on every line without looking at this flag, so a line added
            // without it would make the two drawings differ.
            line.hasArrowAtEnd = true;
            figure.shapes.append(PreviewShape::line(line));
            break;
        }
        default: {
            PreviewFigureLabel label;
            label.text = QStringLiteral("n%1").arg(i);
            label.x = x + 6;
            label.y = y + 6;
            label.size = 5;
            figure.shapes.append(PreviewShape::label(label));
            break;
        }
        }
    }
    return figure;
}

// Gives one paint attribute and its opacity, with a leading space so that results can be joined
// inside a tag. A fully transparent colour becomes "none", which skips the fill or stroke
// altogether.
QString svgPaint(const char *attribute, const QColor &colour)
{
    if (colour.alpha() == 0)
        return QStringLiteral(" %1=\"none\"").arg(QLatin1String(attribute));
    // Opacity is written apart because HexRgb drops the alpha: an opaque #3c8dde as a fill gives
    // fill="#3c8dde" fill-opacity="1".
    return QStringLiteral(" %1=\"%2\" %1-opacity=\"%3\"")
        .arg(QLatin1String(attribute), colour.name(QColor::HexRgb))
        .arg(colour.alphaF());
}

// The same drawing as SVG: the same paths, pens, dashes, heads and text.
QByteArray benchSvg(const PreviewFigure &figure, const PreviewStyle &style)
{
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                                 "viewBox=\"0 0 %1 %1\">\n")
                      .arg(figureSide);
    for (const PreviewShape &shape : figure.shapes) {
        const auto stroke = [&](const PreviewInk &ink, double width, bool dashed) {
            QString out = svgPaint("stroke", style.color(ink)) +
                          QStringLiteral(" stroke-width=\"%1\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                                         "stroke-miterlimit=\"10\"")
                              .arg(width);
            // Dash and gap grow with the pen but do not go below 3: width 1.5 gives 4.5 and 3.75,
            // while width 1 gives 3 and 3, its gap raised from 2.5.
            if (dashed)
                out += QStringLiteral(" stroke-dasharray=\"%1 %2\"").arg(std::max(3 * width, 3.0)).arg(
                    std::max(2.5 * width, 3.0));
            return out;
        };
        if (shape.kind == PreviewShape::Kind::box) {
            const PreviewFigureBox &b = shape.boxContent;
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"")
                       .arg(b.x).arg(b.y).arg(b.width).arg(b.height).arg(b.cornerRadius) +
                   svgPaint("fill", style.color(b.fill)) + stroke(b.stroke, b.strokeWidth, b.isDashed) +
                   QStringLiteral("/>\n");
        } else if (shape.kind == PreviewShape::Kind::ellipse) {
            // SVG wants a centre and radii where the figure stores a corner and a size. Shape 1,
            // at (15.5, 0) and 12 by 9, becomes centre (21.5, 4.5) with radii 6 and 4.5.
            const PreviewFigureBox &b = shape.boxContent;
            svg += QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"")
                       .arg(b.x + b.width / 2).arg(b.y + b.height / 2).arg(b.width / 2).arg(b.height / 2) +
                   svgPaint("fill", style.color(b.fill)) + stroke(b.stroke, b.strokeWidth, b.isDashed) +
                   QStringLiteral("/>\n");
        } else if (shape.kind == PreviewShape::Kind::line) {
            const PreviewFigureLine &l = shape.lineContent;
            QString points;
            for (const QPointF &p : l.points)
                points += QStringLiteral("%1,%2 ").arg(p.x()).arg(p.y());
            svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\"").arg(points) +
                   stroke(l.stroke, l.strokeWidth, l.isDashed) + QStringLiteral("/>\n");
            // The head's outline comes from the painter's own function, so both drawings share its
            // geometry. It takes the last two points, so a line needs at least two.
            const QPainterPath head =
                PreviewFigurePainter::arrow(l.points.last(), l.points[l.points.size() - 2], l.strokeWidth);
            QString headPoints;
            // Leaves out the path's last element, since an SVG polygon joins its last point to its
            // first by itself. Every element is taken as a corner, which holds for straight edges
            // only.
            for (int i = 0; i < head.elementCount() - 1; ++i)
                headPoints += QStringLiteral("%1,%2 ").arg(head.elementAt(i).x).arg(head.elementAt(i).y);
            svg += QStringLiteral("<polygon points=\"%1\"").arg(headPoints) + svgPaint("fill", style.color(l.stroke)) +
                   QStringLiteral("/>\n");
        } else {
            // Whatever is not a box, ellipse or line is read as a label. The text is anchored in
            // the middle both ways, so x and y are its centre.
            const PreviewFigureLabel &t = shape.labelContent;
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-family=\"DejaVu Sans\" font-size=\"%3\" "
                                  "text-anchor=\"middle\" dominant-baseline=\"middle\"")
                       .arg(t.x).arg(t.y).arg(t.size) +
                   svgPaint("fill", style.color(t.ink)) + u'>' + t.text.toHtmlEscaped() + QStringLiteral("</text>\n");
        }
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

// The painter object is built before the loop, so an iteration covers clearing the image and
// painting, without the work done in the constructor.
void paintFigureWithPainter(benchmark::State &state)
{
    const PreviewFigure figure = benchFigure();
    const PreviewFigurePainter painter(figure, benchStyle());
    QImage image(figureSide, figureSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Without clearing, translucent edges would build up from one iteration to the next. The
        // other figure benchmarks clear too, so the cost is the same for all.
        image.fill(Qt::transparent);
        QPainter onImage(&image);
        painter.paint(onImage, QRectF(0, 0, figureSide, figureSide));
        // Ends painting before the pixels are read; constBits() also avoids the detach that bits()
        // may cause.
        onImage.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The counterpart of paintFigureWithPainter: the SVG is parsed once, ahead of the loop.
void paintFigureWithSvgRenderer(benchmark::State &state)
{
    QSvgRenderer renderer(benchSvg(benchFigure(), benchStyle()));
    // A document that failed to parse would draw nothing and look very fast, so the run is
    // reported as an error instead.
    if (!renderer.isValid()) {
        state.SkipWithError("the SVG did not load");
        return;
    }
    QImage image(figureSide, figureSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter onImage(&image);
        onImage.setRenderHint(QPainter::Antialiasing);
        renderer.render(&onImage, QRectF(0, 0, figureSide, figureSide));
        onImage.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The figure made into paths and pens as well as painted: what a new figure costs first.
void makeAndPaintFigureWithPainter(benchmark::State &state)
{
    const PreviewFigure figure = benchFigure();
    const PreviewStyle style = benchStyle();
    QImage image(figureSide, figureSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter onImage(&image);
        // A new painter object each time, so its construction is timed along with the painting.
        PreviewFigurePainter(figure, style).paint(onImage, QRectF(0, 0, figureSide, figureSide));
        onImage.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Parsing is timed here, but writing the SVG text is not: that is done before the loop and has no
// counterpart on the painter's side.
void loadAndPaintFigureWithSvgRenderer(benchmark::State &state)
{
    const QByteArray svg = benchSvg(benchFigure(), benchStyle());
    QImage image(figureSide, figureSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QSvgRenderer renderer(svg);
        QPainter onImage(&image);
        onImage.setRenderHint(QPainter::Antialiasing);
        renderer.render(&onImage, QRectF(0, 0, figureSide, figureSide));
        onImage.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Lengths cycle through one to five repeats of the 74-character phrase, so paragraphs wrap to
// different numbers of lines. Text 7 has three repeats and its number, 223 characters; the number
// keeps the texts distinct.
QStringList benchTexts()
{
    QStringList texts;
    const QString words = QStringLiteral("the preview shows each block of an agent reply as it arrives in the panel ");
    for (int i = 0; i < 200; ++i)
        texts << words.repeated(1 + i % 5) + QString::number(i);
    return texts;
}

constexpr int columnWidth = 600;
constexpr int otherWidth = 420;

// Gives the column the height its layout asks for at `width`. The column needs a layout whose
// items have a height for a width, or heightForWidth returns -1. The layout is activated by hand
// because the column is not shown and no events are processed here.
void layOut(QWidget &column, int width)
{
    column.layout()->activate();
    column.resize(width, column.heightForWidth(width));
    column.layout()->activate();
}

// Adding a view to the layout makes it a child of the column, so deleting the returned widget
// deletes the views too.
std::unique_ptr<QWidget> blockColumn(const QStringList &texts, const PreviewStyle &style)
{
    auto column = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(column.get());
    for (const QString &text : texts)
        layout->addWidget(new PreviewBlockView(PreviewNode::paragraph({PreviewSpan::plain(text)}, -1), style));
    return column;
}

std::unique_ptr<QWidget> labelColumn(const QStringList &texts)
{
    auto column = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(column.get());
    for (const QString &text : texts) {
        auto *label = new QLabel(text);
        // Stops QLabel from inspecting each text to guess whether it is rich text.
        label->setTextFormat(Qt::PlainText);
        // Wrapping is what makes a label's height depend on its width; without it the column could
        // not be laid out by height for width.
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    return column;
}

// The column goes out of scope at the end of each iteration, so destroying its 200 views is timed
// as well, as it is for the labels.
void makeAndLayOutBlockViews(benchmark::State &state)
{
    const QStringList texts = benchTexts();
    const PreviewStyle style = benchStyle();
    for (auto _ : state) {
        auto column = blockColumn(texts, style);
        layOut(*column, columnWidth);
        benchmark::DoNotOptimize(column->height());
    }
}

void makeAndLayOutLabels(benchmark::State &state)
{
    const QStringList texts = benchTexts();
    for (auto _ : state) {
        auto column = labelColumn(texts);
        layOut(*column, columnWidth);
        benchmark::DoNotOptimize(column->height());
    }
}

// The column is made and first laid out before the loop, leaving only the change of width to be
// timed.
void relayOutBlockViews(benchmark::State &state)
{
    auto column = blockColumn(benchTexts(), benchStyle());
    layOut(*column, columnWidth);
    // Starts false because the column is already at 600: the first iteration goes to 420, the next
    // back to 600, so no iteration repeats the width it finds.
    bool wide = false;
    for (auto _ : state) {
        layOut(*column, wide ? columnWidth : otherWidth);
        wide = !wide;
    }
}

void relayOutLabels(benchmark::State &state)
{
    auto column = labelColumn(benchTexts());
    layOut(*column, columnWidth);
    bool wide = false;
    for (auto _ : state) {
        layOut(*column, wide ? columnWidth : otherWidth);
        wide = !wide;
    }
}

} // namespace

// Registered in pairs, preview first and plain Qt second; benchmarks run in this order by default,
// so the two results to compare are printed together.
BENCHMARK(paintFigureWithPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(paintFigureWithSvgRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(makeAndPaintFigureWithPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(loadAndPaintFigureWithSvgRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(makeAndLayOutBlockViews)->Unit(benchmark::kMillisecond);
BENCHMARK(makeAndLayOutLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(relayOutBlockViews)->Unit(benchmark::kMillisecond);
BENCHMARK(relayOutLabels)->Unit(benchmark::kMillisecond);
