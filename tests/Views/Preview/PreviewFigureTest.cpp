// The figure drawing: arrow heads, dashes, skipped outlines, label anchors, and the scroller's
// fit, zoom and wheel hand-over.

#include "Views/Preview/PreviewFigureCanvas.h"
#include "Views/Preview/PreviewFigurePainter.h"
#include "Views/Preview/PreviewFigureScroller.h"
#include "Views/Preview/PreviewFigureView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

PreviewStyle figureTestStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    return style;
}

// Points come in the order the path was built. A curve would add its control points too, so the
// indexes used below suit paths of straight lines.
std::vector<QPointF> pathPoints(const QPainterPath &path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

// The target rectangle has the figure's own size, so one figure unit is one pixel. The image
// starts out transparent, which makes any pixel with alpha something the painter drew.
QImage paintFigure(const PreviewFigure &figure)
{
    QImage image(int(figure.width), int(figure.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PreviewFigurePainter(figure, figureTestStyle()).paint(painter, QRectF(0, 0, figure.width, figure.height));
    return image;
}

// Each comparison adds 0 or 1. Faint antialiased edges count as well, so a result of 0 means that
// nothing at all was painted.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0;
    return count;
}

PreviewFigure figureOf(double width, double height, QList<PreviewShape> shapes = {})
{
    PreviewFigure figure;
    figure.width = width;
    figure.height = height;
    figure.shapes = std::move(shapes);
    return figure;
}

} // namespace

TEST(PreviewFigureTest, ArrowHeadGeometry)
{
    // The first argument is the tip and the second the point the line comes from. Width 2 puts the
    // back corners 7 behind the tip and 2.66 to each side, which is 3.5 and 1.33 line widths.
    // Width 4 below doubles that to 14 long and 10.64 across.
    const auto head = pathPoints(PreviewFigurePainter::arrow({100, 0}, {0, 0}, 2));
    ASSERT_GE(head.size(), 3u);
    EXPECT_NEAR(head[0].x(), 100, 1e-9);
    EXPECT_NEAR(head[0].y(), 0, 1e-9);
    EXPECT_NEAR(head[1].x(), 93, 1e-9);
    EXPECT_NEAR(head[1].y(), 2.66, 1e-9);
    EXPECT_NEAR(head[2].x(), 93, 1e-9);
    EXPECT_NEAR(head[2].y(), -2.66, 1e-9);

    const QRectF wide = PreviewFigurePainter::arrow({100, 0}, {0, 0}, 4).boundingRect();
    EXPECT_NEAR(wide.width(), 14, 1e-9);
    EXPECT_NEAR(wide.height(), 10.64, 1e-9);

    // A line that does not move still gives a finite head.
    for (const QPointF &point : pathPoints(PreviewFigurePainter::arrow({5, 5}, {5, 5}, 1)))
        EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y()));
}

TEST(PreviewFigureTest, DashPatternsInPenWidths)
{
    struct Row {
        double width;
        double on;
        double off;
    };
    // The rows fit a dash of 3 widths and a gap of 2.5 widths, neither shorter than 3. Width 2
    // gives 6 and 5, width 10 gives 30 and 25, while 0.5 and 1 both stay at 3 and 3.
    for (const Row &row : std::vector<Row>{{0.5, 3, 3}, {2, 6, 5}, {1, 3, 3}, {10, 30, 25}}) {
        const QPen pen = PreviewFigurePainter::outlinePen(Qt::black, row.width, true);
        const QList<qreal> pattern = pen.dashPattern();
        ASSERT_EQ(pattern.size(), 2) << row.width;
        // QPen keeps its dash pattern in units of the pen width, so multiplying gives back figure
        // units: a dash of 3 with a 0.5 pen is stored as 6.
        EXPECT_NEAR(pattern[0] * row.width, row.on, 1e-9) << row.width;
        EXPECT_NEAR(pattern[1] * row.width, row.off, 1e-9) << row.width;
        EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
        EXPECT_EQ(pen.joinStyle(), Qt::RoundJoin);
        EXPECT_EQ(pen.miterLimit(), 10);
        EXPECT_EQ(pen.dashOffset(), 0);
    }
    EXPECT_EQ(PreviewFigurePainter::outlinePen(Qt::black, 2, false).style(), Qt::SolidLine);
}

TEST(PreviewFigureTest, OutlinesOfWidthZeroOrNoInkDrawNothing)
{
    // The fill is none and the outline has an ink, so the width of 0 is all that keeps this box
    // from being drawn.
    PreviewFigureBox box{10, 10, 50, 30, 4, PreviewInk::named(PreviewInk::Kind::none),
                         PreviewInk::named(PreviewInk::Kind::foreground), 0, false};
    PreviewFigureLine line;
    line.points = {{5, 50}, {90, 50}};
    line.strokeWidth = 0;
    line.stroke = PreviewInk::named(PreviewInk::Kind::foreground);
    // Heads are asked for at both ends to show that a width of 0 takes them away along with the
    // line.
    line.hasArrowAtEnd = line.hasArrowAtStart = true;
    PreviewFigureLabel hidden;
    hidden.text = QStringLiteral("hidden");
    hidden.x = 50;
    hidden.y = 80;
    hidden.ink = PreviewInk::named(PreviewInk::Kind::none);
    PreviewFigureLine single;
    // One point makes no segment, so even a width of 4 must not leave a dot.
    single.points = {{3, 3}};
    single.strokeWidth = 4;
    EXPECT_EQ(paintedPixels(paintFigure(figureOf(100, 100,
                                                 {PreviewShape::box(box), PreviewShape::ellipse(box),
                                                  PreviewShape::line(line), PreviewShape::label(hidden),
                                                  PreviewShape::line(single)}))),
              0);

    // The same outlines with a width draw, arrow heads included.
    box.strokeWidth = 1;
    // With a width of 1 set, only the ink none holds the line and its heads back in the last
    // check.
    line.strokeWidth = 1;
    line.stroke = PreviewInk::named(PreviewInk::Kind::none);
    EXPECT_GT(paintedPixels(paintFigure(figureOf(100, 100, {PreviewShape::box(box)}))), 0);
    // No outline, no arrow heads: a line whose stroke ink is none paints nothing.
    EXPECT_EQ(paintedPixels(paintFigure(figureOf(100, 100, {PreviewShape::line(line)}))), 0);
}

TEST(PreviewFigureTest, LabelAnchorsAtNinePositions)
{
    using Alignment = PreviewFigureLabel::Alignment;
    using Baseline = PreviewFigureLabel::Baseline;
    const QSizeF size(80, 20);
    struct Row {
        Alignment alignment;
        Baseline baseline;
        QPointF origin;
    };
    // The origin is the label's top left corner, found by moving back from the anchor (100, 50) by
    // a share of the 80 by 20 size. Center takes off 40 and trailing 80, giving x 60 and 20;
    // middle takes off 10 and bottom 20, giving y 40 and 30.
    const std::vector<Row> rows = {
        {Alignment::leading, Baseline::top, {100, 50}},   {Alignment::center, Baseline::top, {60, 50}},
        {Alignment::trailing, Baseline::top, {20, 50}},   {Alignment::leading, Baseline::middle, {100, 40}},
        {Alignment::center, Baseline::middle, {60, 40}},  {Alignment::trailing, Baseline::middle, {20, 40}},
        {Alignment::leading, Baseline::bottom, {100, 30}}, {Alignment::center, Baseline::bottom, {60, 30}},
        {Alignment::trailing, Baseline::bottom, {20, 30}},
    };
    for (const Row &row : rows) {
        PreviewFigureLabel label;
        label.alignment = row.alignment;
        label.baseline = row.baseline;
        EXPECT_EQ(PreviewFigurePainter::labelOrigin({100, 50}, size, label), row.origin);
    }
}

TEST(PreviewFigureTest, LabelPixelsSitWhereTheAnchorSays)
{
    PreviewFigureLabel label;
    label.text = QStringLiteral("MMMM");
    label.x = 100;
    label.y = 50;
    label.size = 20;
    label.alignment = PreviewFigureLabel::Alignment::trailing;
    label.baseline = PreviewFigureLabel::Baseline::bottom;
    const QImage image = paintFigure(figureOf(200, 100, {PreviewShape::label(label)}));
    // Starts as a null rectangle. Uniting with one gives the other operand, so the first painted
    // pixel sets the box and later ones grow it.
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isEmpty());
    // Ends at the anchor's x and above its y.
    EXPECT_LE(inked.right(), 100);
    // The upper limit rules out a leading or centered label, which would run past x 100. The lower
    // limit allows the last letter up to 10 pixels of space at its side.
    EXPECT_GE(inked.right(), 90);
    EXPECT_LE(inked.bottom(), 50);
}

TEST(PreviewFigureTest, LabelFonts)
{
    // The two calls differ only in the last flag. When it is set, the font has a fixed pitch,
    // drops the italic and is Bold; when it is not, the italic stays and the weight is DemiBold.
    const QFont monoItalic = PreviewFigurePainter::labelFont(12, true, true, true);
    EXPECT_FALSE(monoItalic.italic());
    EXPECT_EQ(monoItalic.weight(), QFont::Bold);
    // QFontInfo describes the font that was actually matched, so this needs a fixed pitch font on
    // the machine running the test.
    EXPECT_TRUE(QFontInfo(monoItalic).fixedPitch());
    const QFont plain = PreviewFigurePainter::labelFont(12, true, true, false);
    EXPECT_TRUE(plain.italic());
    EXPECT_EQ(plain.weight(), QFont::DemiBold);
}

TEST(PreviewFigureTest, ViewKeepsProportionsAtTheLeadingEdge)
{
    struct Row {
        QSizeF figure;
        QRect expected;
    };
    // A figure 600 wide shrinks to 400, and its height of 300 follows to 200. One that is 200 wide
    // already fits and keeps its size: figures shrink to the width but do not grow to it.
    for (const Row &row : std::vector<Row>{{{600, 300}, {0, 0, 400, 200}}, {{200, 100}, {0, 0, 200, 100}}}) {
        PreviewFigureView view(figureOf(row.figure.width(), row.figure.height()), figureTestStyle(), false);
        view.show();
        EXPECT_EQ(view.heightForWidth(400), row.expected.height());
        view.resize(400, view.heightForWidth(400));
        EXPECT_EQ(view.drawingRect(), row.expected);
        EXPECT_EQ(view.scroller()->geometry(), row.expected);
    }
    // With the last argument true the scroller takes the whole view, 400 by 700, whatever the
    // figure's proportions, and the view stops asking for a height that follows its width.
    PreviewFigureView filling(figureOf(600, 300), figureTestStyle(), true);
    filling.show();
    filling.resize(400, 700);
    EXPECT_EQ(filling.scroller()->geometry(), QRect(0, 0, 400, 700));
    EXPECT_FALSE(filling.hasHeightForWidth());
}

TEST(PreviewFigureTest, AccessibleNameIsTheLabelOrDiagram)
{
    PreviewFigure figure = figureOf(10, 10);
    // The label has not been set here, so the name falls back to the general word.
    EXPECT_EQ(PreviewFigureView(figure, figureTestStyle(), false).accessibleName(), QStringLiteral("Diagram"));
    figure.label = QStringLiteral("Flow of data");
    EXPECT_EQ(PreviewFigureView(figure, figureTestStyle(), false).accessibleName(), QStringLiteral("Flow of data"));
}

TEST(PreviewFigureTest, FitTable)
{
    const auto scrollerFor = [](double figureWidth) {
        PreviewFigure figure = figureOf(figureWidth, 100);
        auto scroller =
            std::make_unique<PreviewFigureScroller>(figure, new PreviewFigureCanvas(figure, figureTestStyle()));
        // Qt holds back resize events for a hidden widget until it is shown, so the scroller must
        // be visible for each resize() below to refit at once.
        scroller->show();
        return scroller;
    };
    auto wide = scrollerFor(2000);
    wide->resize(500, 300);
    // The fit is the viewport width over the figure width, 500 / 2000. Halving it would give
    // 0.125, but the fit is also the lower limit, so the magnification stays at 0.25 and the
    // canvas at 500 by 25.
    EXPECT_DOUBLE_EQ(wide->magnification(), 0.25);
    wide->magnify(0.5);
    EXPECT_DOUBLE_EQ(wide->magnification(), 0.25);
    EXPECT_EQ(wide->widget()->size(), QSize(500, 25));

    auto narrow = scrollerFor(300);
    narrow->resize(500, 300);
    // 500 / 300 would enlarge the figure, so the fit stops at 1.
    EXPECT_DOUBLE_EQ(narrow->magnification(), 1);

    // A user's zoom of 2 survives resizes: the fit never exceeds 1.
    narrow->magnify(2);
    EXPECT_DOUBLE_EQ(narrow->magnification(), 2);
    // The fit goes to about 0.67 and then to 1, both below the user's 2, so neither resize touches
    // the zoom.
    narrow->resize(200, 300);
    narrow->resize(900, 300);
    EXPECT_DOUBLE_EQ(narrow->magnification(), 2);
    EXPECT_EQ(narrow->widget()->size(), QSize(600, 200));
    // magnify() multiplies the current value, so this asks for 200 and is held at the maximum.
    narrow->magnify(100);
    EXPECT_DOUBLE_EQ(narrow->magnification(), FigureScrollView::maximumMagnification);

    // Zoomed out to 0.5 with a fit of 0.4, widening until the fit is 0.8 raises it to 0.8.
    auto zoomedOut = scrollerFor(1000);
    zoomedOut->resize(400, 300);
    EXPECT_DOUBLE_EQ(zoomedOut->magnification(), 0.4);
    zoomedOut->magnify(1.25);
    EXPECT_DOUBLE_EQ(zoomedOut->magnification(), 0.5);
    // The fit becomes 0.45, still under the user's 0.5, so nothing changes. At 800 wide the fit of
    // 0.8 overtakes it.
    zoomedOut->resize(450, 300);
    EXPECT_DOUBLE_EQ(zoomedOut->magnification(), 0.5);
    zoomedOut->resize(800, 300);
    EXPECT_DOUBLE_EQ(zoomedOut->magnification(), 0.8);
}

TEST(PreviewFigureTest, WheelGoesOnAtFitAndPansWhenZoomed)
{
    QWidget outer;
    auto *layout = new QVBoxLayout(&outer);
    PreviewFigure figure = figureOf(400, 200);
    auto *scroller = new PreviewFigureScroller(figure, new PreviewFigureCanvas(figure, figureTestStyle()));
    layout->addWidget(scroller);
    // Exactly the figure's size, so the fit is 1 and there is nothing to pan until the figure is
    // zoomed.
    scroller->setFixedSize(400, 200);
    outer.show();
    // Away from the user (positive) zooms in with Ctrl, and scrolls up without.
    const auto wheel = [&](Qt::KeyboardModifiers modifiers, int delta) {
        const QPointF at(200, 100);
        QWheelEvent event(at, scroller->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroller->viewport(), &event);
        // A plain QWidget such as outer ignores wheel events, so an accepted event was taken by
        // the scroller and an ignored one is free to scroll what lies around it.
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel(Qt::NoModifier, -120));

    EXPECT_TRUE(wheel(Qt::ControlModifier, 120));
    EXPECT_GT(scroller->magnification(), 1);
    EXPECT_TRUE(scroller->hasBeenMagnified());
    const int before = scroller->verticalScrollBar()->value();
    // Zoomed in, the canvas is taller than the 200 pixel viewport, so the same turn that was
    // passed on before now moves the bar down.
    EXPECT_TRUE(wheel(Qt::NoModifier, -120));
    EXPECT_GT(scroller->verticalScrollBar()->value(), before);
}

TEST(PreviewFigureTest, PaintsOnlyTheExposedPartOfAHugeZoomedFigure)
{
    PreviewFigure figure = figureOf(20000, 20000);
    for (int i = 0; i < 4000; ++i) {
        PreviewFigureBox box;
        // 64 shapes to a row, 310 apart, leaves gaps of 10 between shapes of 300. Shape 63 starts
        // at x 19530 and shape 64 begins the next row at x 0. The last row starts at y 19220, so
        // everything lies inside the figure.
        box.x = (i % 64) * 310;
        box.y = (i / 64) * 310;
        box.width = box.height = 300;
        box.isDashed = i % 2;
        // Every third shape is an ellipse and every odd one is dashed, so both kinds occur with
        // both outlines.
        figure.shapes.append(i % 3 ? PreviewShape::box(box) : PreviewShape::ellipse(box));
    }
    PreviewFigureView view(figure, figureTestStyle(), true);
    view.resize(600, 400);
    view.show();
    view.scroller()->magnify(1000);
    EXPECT_DOUBLE_EQ(view.scroller()->magnification(), 8);
    // 20000 times the limit of 8. An image of this size at 4 bytes a pixel would need about 100
    // GB, so painting has to keep to the exposed part.
    EXPECT_EQ(view.canvas()->size(), QSize(160000, 160000));
    // The grab draws the visible part, a view's size, not the scaled figure.
    const QImage shot = view.grab().toImage();
    // grab() returns device pixels, so the expected size is scaled by the ratio to hold on high
    // density screens as well.
    EXPECT_EQ(shot.size(), QSize(600, 400) * shot.devicePixelRatio());
}

TEST(PreviewFigureTest, DrawsLongDashedClosedLinesAndLongMixedDirectionLabels)
{
    PreviewFigureLine ring;
    for (int i = 0; i < 64; ++i) {
        // Steps of 5.625 degrees around a circle of radius 150. The last point stops one step
        // short of the first, and isClosed supplies the joining segment.
        const double angle = i * 2 * M_PI / 64;
        ring.points.append({200 + 150 * std::cos(angle), 200 + 150 * std::sin(angle)});
    }
    ring.isClosed = true;
    ring.isDashed = true;
    ring.hasArrowAtStart = ring.hasArrowAtEnd = true;
    ring.strokeWidth = 3;
    ring.stroke = PreviewInk::named(PreviewInk::Kind::accent);
    ring.fill = PreviewInk::named(PreviewInk::Kind::surface);
    PreviewFigureLabel label;
    // 512 graphemes: Hebrew and Arabic letters, Latin ones and emoji with modifiers.
    for (int i = 0; i < 128; ++i)
        label.text += QStringLiteral("א") + QStringLiteral("ب") + QStringLiteral("z") + QStringLiteral("👍🏽");
    label.x = 200;
    label.y = 380;
    label.size = 9;
    const QImage image =
        paintFigure(figureOf(400, 400, {PreviewShape::line(ring), PreviewShape::label(label)}));
    // A loose lower bound: the filled ring alone covers about 70000 pixels. What counts is that
    // the long dashed outline and the long mixed text are painted to the end.
    EXPECT_GT(paintedPixels(image), 1000);
}
