// Decoding what a plug-in's render function returns: every reading, default, clamp and drop,
// the nesting limit, whole-or-nothing figures, and the bounds that keep a hostile answer from
// holding the main thread.

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewScriptReader.h"

#include "PreviewTestValues.h"
#include "support/ScriptValue.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <JavaScriptCore/JSStringRef.h>
#include <JavaScriptCore/JSValueRef.h>

using namespace PreviewTestValues;

namespace {

// Evaluates the script and decodes its value from nesting level 0. A script that throws fails the
// test with its text and the exception, so a typing slip in a case is not mistaken for an answer
// that decodes to nothing.
QList<PreviewNode> decodedScript(const QString &script)
{
    ScriptValue value(script);
    EXPECT_TRUE(value.exception().isEmpty()) << script.toStdString() << ": " << value.exception().toStdString();
    return PreviewNode::nodes(value.context(), value.value(), 0);
}

// What `script`, evaluated in `value`'s context, answers as a string.
QByteArray decodedText(ScriptValue &value, const QString &script)
{
    JSValueRef answer = value.evaluate(script);
    // JSValueToStringCopy gives null when the conversion throws. Otherwise the caller owns the
    // string, hence the release below.
    JSStringRef string = answer ? JSValueToStringCopy(value.context(), answer, nullptr) : nullptr;
    if (!string)
        return {};
    // The maximum size has room for the terminating zero, and the count of bytes written includes
    // it, so one is taken off. For "[]" three bytes are written and the text is cut to two.
    QByteArray text(qsizetype(JSStringGetMaximumUTF8CStringSize(string)), '\0');
    text.resize(qsizetype(JSStringGetUTF8CString(string, text.data(), size_t(text.size()))) - 1);
    JSStringRelease(string);
    return text;
}

// One row: a script and the top-level blocks it must decode to. An empty list means that every
// block was dropped.
struct DecoderCase {
    const char *script;
    QList<PreviewNode> expected;
};

// EXPECT rather than ASSERT lets the rows after a failure still run, and the printed script tells
// which row failed.
void expectDecoded(const std::vector<DecoderCase> &cases)
{
    for (const DecoderCase &row : cases)
        EXPECT_EQ(decodedScript(QString::fromUtf8(row.script)), row.expected) << row.script;
}

// Builds the expected result of a chain of quotes whose innermost one is empty. quotesNested(3)
// starts with that one and wraps it twice. The least it gives is a single quote, also for 0.
PreviewNode quotesNested(int levels)
{
    PreviewNode inner = PreviewNode::quote({}, -1);
    for (int level = 1; level < levels; ++level)
        inner = PreviewNode::quote({inner}, -1);
    return inner;
}

// The source is -1, as for any block whose script gives none. The default size matches the scripts
// that say width: 100, height: 50.
PreviewNode figureOf(QList<PreviewShape> shapes, double width = 100, double height = 50,
                     std::optional<QString> label = std::nullopt)
{
    return PreviewNode::figure(PreviewFigure{width, height, std::move(shapes), std::move(label)}, -1);
}

// Sets position and size only. Everything else keeps the struct's defaults, which are what a
// script's missing or unusable properties must decode to.
PreviewFigureBox boxAt(double x, double y, double width, double height)
{
    PreviewFigureBox box;
    box.x = x;
    box.y = y;
    box.width = width;
    box.height = height;
    return box;
}

PreviewFigureLabel labelAt(QString text, double x, double y)
{
    PreviewFigureLabel label;
    label.text = std::move(text);
    label.x = x;
    label.y = y;
    return label;
}

// The counterpart of {type: 'box', x: 0, y: 0, width: 10, height: 10} in the scripts below.
const PreviewShape oneBox = PreviewShape::box(boxAt(0, 0, 10, 10));

} // namespace

TEST(PreviewDecoderTest, AnswersThatAreNoArrayOfBlocksGiveNothing)
{
    // Only a real array counts as an answer: a lone block or an object with a "length" gives
    // nothing. Inside the array each element must be an object with a known type, and a nested
    // array is dropped, not flattened.
    expectDecoded({
        {"null", {}},
        {"undefined", {}},
        {"42", {}},
        {"'heading'", {}},
        {"({type: 'rule'})", {}},
        {"({0: {type: 'rule'}, length: 1})", {}},
        {"[1, 2, 3]", {}},
        {"[null, 'rule', [{type: 'rule'}]]", {}},
    });
}

TEST(PreviewDecoderTest, BlockTypesAndSources)
{
    // A type must be a primitive string in exact case, so 'Heading' and new String('rule') are
    // dropped. A source must be a primitive number and is otherwise -1. Numbers convert as ToInt32
    // does: -7.9 becomes -7, 2 ** 32 + 5 wraps to 5, and NaN becomes 0 and not -1, since it is
    // still a number.
    expectDecoded({
        {"[{type: 'Heading'}, {type: 'rule', source: 3}, {}, {type: 'rules'}]", {PreviewNode::rule(3)}},
        {"[{type: 'rule', source: 12}, {type: 'rule', source: '12'}, {type: 'rule'}, {type: 'rule', source: -7.9}]",
         {PreviewNode::rule(12), PreviewNode::rule(-1), PreviewNode::rule(-1), PreviewNode::rule(-7)}},
        {"[{type: 'rule', source: 2 ** 32 + 5}, {type: 'rule', source: NaN}, {type: 'rule', source: Infinity},"
         " {type: 'rule', source: 2 ** 31}]",
         {PreviewNode::rule(5), PreviewNode::rule(0), PreviewNode::rule(0), PreviewNode::rule(-2147483648)}},
        {"[{type: 'rule', source: true}, {type: 'rule', source: null}, {type: 'rule', source: new Number(4)}]",
         {PreviewNode::rule(-1), PreviewNode::rule(-1), PreviewNode::rule(-1)}},
        {"[{type: new String('rule')}, {type: ['rule']}, {type: 5}, {type: true}]", {}},
    });
}

TEST(PreviewDecoderTest, HeadingsAndParagraphs)
{
    // The level is converted to an integer first and then held to 1 to 6. So 9 gives 6 and -2.9
    // gives 1, but 2 ** 32 + 3 wraps to 3, where clamping first would have given 6. A level that
    // is no number gives 1. Spans that are no array leave the block in place, empty.
    expectDecoded({
        {"[{type: 'heading', level: 0}, {type: 'heading', level: 9}, {type: 'heading', level: 2.9},"
         " {type: 'heading', level: '2'}, {type: 'heading'}, {type: 'heading', level: -2.9},"
         " {type: 'heading', level: 2 ** 32 + 3}]",
         {PreviewNode::heading(1, {}, -1), PreviewNode::heading(6, {}, -1), PreviewNode::heading(2, {}, -1),
          PreviewNode::heading(1, {}, -1), PreviewNode::heading(1, {}, -1), PreviewNode::heading(1, {}, -1),
          PreviewNode::heading(3, {}, -1)}},
        {"[{type: 'heading', level: 2, spans: [{text: 'Title'}], source: 0}, {type: 'paragraph', spans: 'text'},"
         " {type: 'paragraph', spans: {0: {text: 'x'}, length: 1}}]",
         {PreviewNode::heading(2, {plain("Title")}, 0), PreviewNode::paragraph({}, -1),
          PreviewNode::paragraph({}, -1)}},
    });
}

TEST(PreviewDecoderTest, Spans)
{
    // A span needs a string as its text: {text: 5} and a bare 'b' are dropped, while an empty
    // string is kept. An empty or non-string link means no link. The flags follow JavaScript
    // truthiness, so 'false', 'no', {} and [] all switch a style on, and 0, NaN, '' and null leave
    // it off. Unpaired surrogates pass through unchanged.
    expectDecoded({
        {"[{type: 'paragraph', spans: [{text: 'a', bold: 'false'}, {bold: true}, {text: 5}, 'b', null,"
         " {text: ''}, {text: 'c', link: ''}, {text: 'd', link: 'a b#c'}, {text: 'e', link: 7}]}]",
         {PreviewNode::paragraph({styled("a", true), plain(""), plain("c"),
                                  styled("d", false, false, false, false, QStringLiteral("a b#c")), plain("e")},
                                 -1)}},
        {"[{type: 'paragraph', spans: [{text: 'f', bold: 0, italic: NaN, code: '', strike: null},"
         " {text: 'g', bold: 1, italic: {}, code: [], strike: 'no'}]}]",
         {PreviewNode::paragraph({plain("f"), styled("g", true, true, true, true)}, -1)}},
        {"[{type: 'paragraph', spans: [{text: '\\uD800x\\uDC00'}]}]",
         {PreviewNode::paragraph({plain(QString(QChar(0xD800)) + u'x' + QChar(0xDC00))}, -1)}},
    });
}

TEST(PreviewDecoderTest, CodeBlocks)
{
    // Code without a string text is dropped, but an empty text keeps its block. An empty or
    // non-string language counts as none given.
    expectDecoded({
        {"[{type: 'code', text: 5}, {type: 'code'}, {type: 'code', text: 'x', language: ''},"
         " {type: 'code', text: '', language: 'js'}, {type: 'code', text: 'y', language: 3}]",
         {PreviewNode::code("x", std::nullopt, -1), PreviewNode::code("", QStringLiteral("js"), -1),
          PreviewNode::code("y", std::nullopt, -1)}},
    });
}

TEST(PreviewDecoderTest, Lists)
{
    // Items that are no objects are skipped, and a list left with none is dropped; {} is still an
    // item. "ordered" goes by truthiness, so 'no' makes an ordered list, whereas "checked" takes
    // only true and false: 1 and 'true' leave the item without a checkbox. A start of 3.7 gives 3,
    // and '4', being a string, gives the default 1.
    expectDecoded({
        {"[{type: 'list', items: []}, {type: 'list'}, {type: 'list', items: {}}, {type: 'list', items: [1, 'a']}]", {}},
        {"[{type: 'list', items: [3, {}]}]", {PreviewNode::list(PreviewList{false, 1, {item({})}}, -1)}},
        {"[{type: 'list', ordered: 'no', start: 3.7, items: [{checked: 1}, {checked: false}, {checked: true},"
         " {checked: 'true', spans: [{text: 'a'}]}]}]",
         {PreviewNode::list(PreviewList{true, 3, {item({}), item({}, false), item({}, true), item({plain("a")})}}, -1)}},
        {"[{type: 'list', ordered: 0, start: '4', items: [{spans: [{text: 'i'}], children: [{type: 'rule'},"
         " {type: 'nope'}]}]}]",
         {PreviewNode::list(PreviewList{false, 1, {item({plain("i")}, std::nullopt, {PreviewNode::rule(-1)})}}, -1)}},
    });
}

TEST(PreviewDecoderTest, Tables)
{
    // An unreadable row or cell becomes an empty one and is not skipped, so the cells after it
    // keep their columns. In the third case 'plain' and {text: 'x'} are no arrays of spans, which
    // leaves "H" in the middle column. Only a table with neither headers nor rows is dropped.
    PreviewTable twoEmptyRows;
    twoEmptyRows.rows = {{}, {}};
    PreviewTable cells;
    cells.headers = {{}, {plain("H")}, {}};
    cells.rows = {{{plain("a")}, {}}};
    expectDecoded({
        {"[{type: 'table', headers: [], rows: []}, {type: 'table'}, {type: 'table', headers: 'a', rows: {}}]", {}},
        {"[{type: 'table', rows: [[], 'x']}]", {PreviewNode::table(twoEmptyRows, -1)}},
        {"[{type: 'table', headers: ['plain', [{text: 'H'}], {text: 'x'}], rows: [[[{text: 'a'}], 7]]}]",
         {PreviewNode::table(cells, -1)}},
    });
}

TEST(PreviewDecoderTest, FigureSizesAndShapeCounts)
{
    // Sizes out of range are refused, not clamped: 20000 passes and 20000.5 loses the figure, as
    // do zero, NaN, infinities and strings. From 1 to 4000 shapes are taken; at 4001 the whole
    // figure goes. One bad shape, here a box of width -1, also takes its figure with it, but the
    // block after the figure is still read.
    expectDecoded({
        {"[{type: 'figure', width: 20000, height: 1, shapes: [{type: 'box', x: 0, y: 0, width: 10, height: 10}]}]",
         {figureOf({oneBox}, 20000, 1)}},
        {"[{type: 'figure', width: 20000.5, height: 1, shapes: [{type: 'box', x: 0, y: 0, width: 10, height: 10}]},"
         " {type: 'figure', width: 0, height: 1, shapes: [{type: 'box', x: 0, y: 0, width: 10, height: 10}]},"
         " {type: 'figure', width: NaN, height: 1, shapes: [{type: 'box', x: 0, y: 0, width: 10, height: 10}]},"
         " {type: 'figure', width: 10, height: Infinity, shapes: [{type: 'box', x: 0, y: 0, width: 1, height: 1}]},"
         " {type: 'figure', width: 10, height: -Infinity, shapes: [{type: 'box', x: 0, y: 0, width: 1, height: 1}]},"
         " {type: 'figure', width: '100', height: 1, shapes: [{type: 'box', x: 0, y: 0, width: 10, height: 10}]},"
         " {type: 'figure', width: 10, height: 10, shapes: []},"
         " {type: 'figure', width: 10, height: 10},"
         " {type: 'figure', width: 10, height: 10, shapes: [{type: 'circle', x: 0, y: 0, width: 1, height: 1}]}]",
         {}},
        {"[{type: 'figure', width: 10, height: 10, shapes: Array.from({length: 4001}, () =>"
         " ({type: 'box', x: 0, y: 0, width: 1, height: 1}))}]",
         {}},
        {"[{type: 'figure', width: 100, height: 50, label: 'Caption', shapes: Array.from({length: 4000}, () =>"
         " ({type: 'box', x: 0, y: 0, width: 10, height: 10}))}]",
         {figureOf(QList<PreviewShape>(4000, oneBox), 100, 50, QStringLiteral("Caption"))}},
        {"[{type: 'figure', width: 100, height: 50, shapes: [{type: 'box', x: 0, y: 0, width: 10, height: 10},"
         " {type: 'box', x: 0, y: 0, width: -1, height: 10}]}, {type: 'rule'}]",
         {PreviewNode::rule(-1)}},
    });
}

TEST(PreviewDecoderTest, BoxesAndEllipses)
{
    // Styling is lenient where geometry is strict: stroke widths are held to 0 to 40, so 100 gives
    // 40 and -2 gives 0, and a negative radius falls back to the unrounded default. Hex colours
    // ignore case, but ink names do not, so 'Accent' leaves the default fill, as the unknown
    // 'purple' leaves the default stroke. A width or height of 0 is valid.
    PreviewFigureBox clamped = boxAt(1, 2, 0, 4);
    clamped.strokeWidth = 40;
    PreviewFigureBox styled = boxAt(-5, 0.5, 3, 0);
    styled.cornerRadius = 6.5;
    styled.fill = PreviewInk::fromRgb(0x1A2B3C);
    styled.stroke = PreviewInk::named(PreviewInk::Kind::none);
    styled.strokeWidth = 0;
    styled.isDashed = true;
    PreviewFigureBox defaults = boxAt(0, 0, 1, 1);
    expectDecoded({
        {"[{type: 'figure', width: 100, height: 50, shapes: ["
         " {type: 'box', x: 1, y: 2, width: 0, height: 4, radius: -4, strokeWidth: 100},"
         " {type: 'ellipse', x: -5, y: 0.5, width: 3, height: 0, radius: 6.5, fill: '#1a2B3c', stroke: 'none',"
         "  strokeWidth: -2, dashed: 'yes'},"
         " {type: 'box', x: 0, y: 0, width: 1, height: 1, radius: '3', fill: 'Accent', stroke: 'purple',"
         "  strokeWidth: '3', dashed: 0}]}]",
         {figureOf({PreviewShape::box(clamped), PreviewShape::ellipse(styled), PreviewShape::box(defaults)})}},
    });
    // Each row breaks one requirement: four finite numbers, no negative size, a known type in
    // exact case, and a shape that is an object. With a single shape per figure, nothing may
    // remain.
    for (const char *missing : {"{type: 'box', y: 0, width: 1, height: 1}", "{type: 'box', x: 0, width: 1, height: 1}",
                                "{type: 'ellipse', x: 0, y: 0, height: 1}", "{type: 'ellipse', x: 0, y: 0, width: 1}",
                                "{type: 'box', x: NaN, y: 0, width: 1, height: 1}",
                                "{type: 'box', x: 0, y: '0', width: 1, height: 1}",
                                "{type: 'box', x: 0, y: 0, width: 1, height: -0.5}", "{type: 'Box', x: 0, y: 0, width: 1, height: 1}",
                                "7", "null"}) {
        const QString script = u"[{type: 'figure', width: 10, height: 10, shapes: [" + QString::fromUtf8(missing) + u"]}]";
        EXPECT_EQ(decodedScript(script), QList<PreviewNode>{}) << missing;
    }
}

TEST(PreviewDecoderTest, Lines)
{
    // An unknown stroke name falls back to the default, and the flags go by truthiness, so
    // arrowStart: 'x' and closed: {} both count as set.
    PreviewFigureLine defaults;
    defaults.points = {QPointF(0, 0), QPointF(10, 5)};
    PreviewFigureLine styled;
    styled.points = {QPointF(1, 1), QPointF(2, 2), QPointF(3, 1)};
    styled.stroke = PreviewInk::named(PreviewInk::Kind::accent);
    styled.strokeWidth = 2.5;
    styled.isDashed = true;
    styled.hasArrowAtStart = true;
    styled.hasArrowAtEnd = true;
    styled.isClosed = true;
    styled.fill = PreviewInk::named(PreviewInk::Kind::warning);
    // Sixty-four points are the most a line may have; the rows below show 65 refused.
    PreviewFigureLine longest;
    for (int i = 0; i < 64; ++i)
        longest.points.append(QPointF(i, 0));
    expectDecoded({
        {"[{type: 'figure', width: 100, height: 50, shapes: [{type: 'line', points: [{x: 0, y: 0}, {x: 10, y: 5}],"
         " stroke: 'purple'}, {type: 'line', points: [{x: 1, y: 1}, {x: 2, y: 2}, {x: 3, y: 1}], stroke: 'accent',"
         " strokeWidth: 2.5, dashed: 1, arrowStart: 'x', arrowEnd: true, closed: {}, fill: 'warning'},"
         " {type: 'line', points: Array.from({length: 64}, (_, i) => ({x: i, y: 0}))}]}]",
         {figureOf({PreviewShape::line(defaults), PreviewShape::line(styled), PreviewShape::line(longest)})}},
    });
    // A line needs 2 to 64 points in a real array, each with a finite x and y. A bad point or a
    // hole is not skipped, since joining its neighbours would draw a different line; the figure is
    // dropped instead.
    for (const char *points : {"[{x: 0, y: 0}]", "Array.from({length: 65}, (_, i) => ({x: i, y: 0}))",
                               "[{x: 0, y: 0}, {x: 1}]", "[{x: 0, y: 0}, 5]", "[{x: 0, y: 0}, {x: 1, y: Infinity}]",
                               "{0: {x: 0, y: 0}, 1: {x: 1, y: 1}, length: 2}", "[{x: 0, y: 0}, , {x: 1, y: 1}]"}) {
        const QString script =
            u"[{type: 'figure', width: 10, height: 10, shapes: [{type: 'line', points: " + QString::fromUtf8(points) + u"}]}]";
        EXPECT_EQ(decodedScript(script), QList<PreviewNode>{}) << points;
    }
}

TEST(PreviewDecoderTest, Labels)
{
    // Exactly at the limit of 512 characters, which the rows further down exceed by one.
    PreviewFigureLabel longest = labelAt(QString(512, u'x'), 0, 0);
    // 513 UTF-16 units that are 512 characters: the last is an e with a combining accent.
    PreviewFigureLabel combining = labelAt(QString(511, u'a') + QStringLiteral("e\u0301"), 0, 0);
    // The size of 0.5 is raised to the minimum of 1, and 'left' is another word for 'leading'.
    PreviewFigureLabel small = labelAt("s", 1, 2);
    small.size = 1;
    small.alignment = PreviewFigureLabel::Alignment::leading;
    small.baseline = PreviewFigureLabel::Baseline::top;
    small.isBold = true;
    small.isItalic = true;
    small.isMonospaced = true;
    small.ink = PreviewInk::fromRgb(0x00FF00);
    // The size of 1000 is lowered to the maximum of 400.
    PreviewFigureLabel large = labelAt("l", 3, 4);
    large.size = 400;
    large.alignment = PreviewFigureLabel::Alignment::trailing;
    large.baseline = PreviewFigureLabel::Baseline::bottom;
    // 'center' for both properties gives the same label as leaving them out, and the size '20' is
    // ignored because it is a string.
    PreviewFigureLabel centred = labelAt("c", 5, 6);
    PreviewFigureLabel middle = labelAt("m", 7, 8);
    middle.alignment = PreviewFigureLabel::Alignment::leading;
    // '#00ff0' has five digits and is no colour, so the label keeps the foreground ink.
    middle.ink = PreviewInk::named(PreviewInk::Kind::foreground);
    // 'right' is another word for 'trailing'. 'Top' fails on its capital and leaves the default
    // baseline.
    PreviewFigureLabel right = labelAt("r", 9, 9);
    right.alignment = PreviewFigureLabel::Alignment::trailing;
    expectDecoded({
        {"[{type: 'figure', width: 100, height: 50, shapes: [{type: 'label', text: 'x'.repeat(512), x: 0, y: 0},"
         " {type: 'label', text: 'a'.repeat(511) + 'e\\u0301', x: 0, y: 0},"
         " {type: 'label', text: 's', x: 1, y: 2, size: 0.5, align: 'left', baseline: 'top', bold: 1, italic: 'a',"
         "  mono: true, ink: '#00ff00'},"
         " {type: 'label', text: 'l', x: 3, y: 4, size: 1000, align: 'trailing', baseline: 'bottom'},"
         " {type: 'label', text: 'c', x: 5, y: 6, size: '20', align: 'center', baseline: 'center'},"
         " {type: 'label', text: 'm', x: 7, y: 8, align: 'leading', baseline: 'middle', ink: '#00ff0'},"
         " {type: 'label', text: 'r', x: 9, y: 9, align: 'right', baseline: 'Top'}]}]",
         {figureOf({PreviewShape::label(longest), PreviewShape::label(combining), PreviewShape::label(small),
                    PreviewShape::label(large), PreviewShape::label(centred), PreviewShape::label(middle),
                    PreviewShape::label(right)})}},
    });
    // Alignment does not treat 'middle' as an error: the label comes out with the default
    // alignment. Numbers do not stand in for names or colours either, so ink: 65280 is ignored
    // although it equals 0x00FF00.
    PreviewFigureLabel middleAlign = labelAt("c", 0, 0);
    expectDecoded({{"[{type: 'figure', width: 100, height: 50, shapes: [{type: 'label', text: 'c', x: 0, y: 0,"
                    " align: 'middle'}, {type: 'label', text: 'c', x: 0, y: 0, align: 1, baseline: 2, ink: 65280,"
                    " size: NaN, bold: 'false', italic: 0}]}]",
                    {figureOf({PreviewShape::label(middleAlign), PreviewShape::label([&] {
                                   PreviewFigureLabel numbers = middleAlign;
                                   // The script says bold: 'false', a non-empty string and
                                   // therefore true.
                                   numbers.isBold = true;
                                   return numbers;
                               }())})}}});
    // Text and position are required: a text of 1 to 512 characters and finite coordinates.
    // Without them the label, and with it the figure, is refused; text that is too long is not cut
    // short.
    for (const char *label : {"{type: 'label', text: 'x'.repeat(513), x: 0, y: 0}", "{type: 'label', text: '', x: 0, y: 0}",
                              "{type: 'label', x: 0, y: 0}", "{type: 'label', text: 5, x: 0, y: 0}",
                              "{type: 'label', text: 'a', y: 0}", "{type: 'label', text: 'a', x: 0, y: -Infinity}"}) {
        const QString script = u"[{type: 'figure', width: 10, height: 10, shapes: [" + QString::fromUtf8(label) + u"]}]";
        EXPECT_EQ(decodedScript(script), QList<PreviewNode>{}) << label;
    }
}

TEST(PreviewDecoderTest, NestingStopsAtEightLevels)
{
    QString nineQuotes = QStringLiteral("{type: 'quote'}");
    // Adds eight quotes around the first, nine in all. The innermost is dropped and the eighth
    // stays behind empty, which is what quotesNested(8) builds.
    for (int level = 1; level < 9; ++level)
        nineQuotes = u"{type: 'quote', children: [" + nineQuotes + u"]}";
    EXPECT_EQ(decodedScript(u'[' + nineQuotes + u']'), QList<PreviewNode>{quotesNested(8)});

    // A cycle through "children" is cut the same way.
    EXPECT_EQ(decodedScript(QStringLiteral("var q = {type: 'quote'}; q.children = [q]; [q]")),
              QList<PreviewNode>{quotesNested(8)});

    // A list on the eighth level has no items and is dropped; on the seventh its items' children
    // are read on the eighth.
    QString sevenQuotesAroundList = QStringLiteral("{type: 'list', items: [{spans: [{text: 'i'}], children: "
                                                   "[{type: 'rule'}, {type: 'quote', children: [{type: 'rule'}]}]}]}");
    // Copied before the first loop wraps the list, so that both strings start from the bare list.
    QString eightQuotesAroundList = sevenQuotesAroundList;
    // Six quotes put the list on the seventh level.
    for (int level = 1; level < 7; ++level)
        sevenQuotesAroundList = u"{type: 'quote', children: [" + sevenQuotesAroundList + u"]}";
    // Seven quotes put the list on the eighth level.
    for (int level = 1; level < 8; ++level)
        eightQuotesAroundList = u"{type: 'quote', children: [" + eightQuotesAroundList + u"]}";
    // The rule and the quote in the item sit on the eighth level and are kept. The rule inside
    // that quote would be on the ninth, so the quote is expected empty.
    PreviewNode expected = PreviewNode::list(
        PreviewList{false, 1, {item({plain("i")}, std::nullopt, {PreviewNode::rule(-1), PreviewNode::quote({}, -1)})}}, -1);
    for (int level = 1; level < 7; ++level)
        expected = PreviewNode::quote({expected}, -1);
    EXPECT_EQ(decodedScript(u'[' + sevenQuotesAroundList + u']'), QList<PreviewNode>{expected});
    // With the list gone, the seventh quote has no children left, hence seven nested quotes and
    // nothing inside.
    EXPECT_EQ(decodedScript(u'[' + eightQuotesAroundList + u']'), QList<PreviewNode>{quotesNested(7)});
}

TEST(PreviewDecoderTest, ThrowingGettersAndProxiesReadAsAbsent)
{
    // A property whose getter throws counts as missing, and the usual rule for a missing value
    // applies: without a type the block goes, without a source it gets -1, without a text the span
    // goes, without bold the span is plain. The exception must not reach later reads, which is why
    // most rows put something readable after the throwing part. A list item that throws on every
    // key is still an object and remains as an empty item.
    expectDecoded({
        {"[{get type() { throw new Error('no'); }}, {type: 'rule'}]", {PreviewNode::rule(-1)}},
        {"[{type: 'rule', get source() { throw 1; }}]", {PreviewNode::rule(-1)}},
        {"[{type: 'paragraph', spans: [{text: 'a', get bold() { throw 2; }}, {get text() { throw 3; }},"
         " {text: 'b'}]}]",
         {PreviewNode::paragraph({plain("a"), plain("b")}, -1)}},
        {"var blocks = [{type: 'rule', source: 1}, {type: 'rule', source: 2}];"
         " Object.defineProperty(blocks, 0, {get() { throw 4; }}); blocks",
         {PreviewNode::rule(2)}},
        {"[new Proxy({}, {get(target, key) { return key === 'type' ? 'paragraph'"
         " : key === 'spans' ? [{text: 'p'}] : undefined; }})]",
         {PreviewNode::paragraph({plain("p")}, -1)}},
        {"[new Proxy({type: 'rule'}, {get() { throw new Error('trap'); }}), {type: 'rule', source: 5}]",
         {PreviewNode::rule(5)}},
        {"[{type: 'list', items: [new Proxy({}, {get() { throw 0; }})]}]",
         {PreviewNode::list(PreviewList{false, 1, {item({})}}, -1)}},
        // The engine reports a Proxy as an object but not as an array, whatever it wraps.
        {"new Proxy([{type: 'rule'}], {})", {}},
        {"[{type: 'paragraph', spans: new Proxy([{text: 'a'}], {})}, {type: 'rule'}]",
         {PreviewNode::paragraph({}, -1), PreviewNode::rule(-1)}},
    });
}

TEST(PreviewDecoderTest, HolesAndSparseArrays)
{
    // A hole reads as undefined and is dropped like any element that is no block. Blocks after it
    // are still found: the one at index 5 comes out first in the result.
    expectDecoded({
        {"[, {type: 'rule'}, , ]", {PreviewNode::rule(-1)}},
        {"var a = []; a[5] = {type: 'rule', source: 5}; a", {PreviewNode::rule(5)}},
        // A "length" past 2^31 - 1 reads as a negative integer: no elements.
        {"var a = []; a.length = 2 ** 32 - 1; a[0] = {type: 'rule'}; a", {}},
    });
}

TEST(PreviewDecoderTest, ArraysAreReadToTheirFirstHundredThousandElements)
{
    // Elements past the first 100,000 are never read, however long the array says it is.
    ScriptValue sparse(QStringLiteral(
        "var a = []; a.length = 2 ** 31 - 1; a[0] = {type: 'rule', source: 0}; a[99999] = {type: 'rule', source: 99999};"
        " a[100000] = {type: 'rule', source: 100000}; a"));
    QElapsedTimer timer;
    timer.start();
    // Index 99999 is the last one read, so the block at 100000 is missing although the array holds
    // it. The holes in between count towards the limit.
    EXPECT_EQ(PreviewNode::nodes(sparse.context(), sparse.value(), 0),
              (QList<PreviewNode>{PreviewNode::rule(0), PreviewNode::rule(99999)}));

    // The limit holds for nested arrays as well. Of 100,001 spans the final one alone says 'last',
    // so finding "a" at the end proves that the cut falls at the end of the array and not at its
    // start.
    ScriptValue spans(QStringLiteral(
        "[{type: 'paragraph', spans: Array.from({length: 100001}, (_, i) => ({text: i === 100000 ? 'last' : 'a'}))}]"));
    const QList<PreviewNode> decoded = PreviewNode::nodes(spans.context(), spans.value(), 0);
    ASSERT_EQ(decoded.size(), 1);
    EXPECT_EQ(decoded.first().spans.size(), 100000);
    EXPECT_EQ(decoded.first().spans.last(), plain("a"));
}

TEST(PreviewDecoderTest, ADocumentReadsAtMostAMillionValues)
{
    // Twenty paragraphs of 100,000 spans: each span costs its element and six keys, so the
    // budget is spent in the second paragraph and the rest read as absent. No block is lost
    // whole before that point, and the total stays under the budget.
    ScriptValue many(QStringLiteral(
        "var spans = Array.from({length: 100000}, () => ({text: 'a'}));"
        " Array.from({length: 20}, () => ({type: 'paragraph', spans: spans}))"));
    // All twenty paragraphs share one spans array, which keeps the script small. Values are
    // charged each time they are read, so sharing saves nothing from the budget.
    const QList<PreviewNode> decoded = PreviewNode::nodes(many.context(), many.value(), 0);
    ASSERT_GE(decoded.size(), 2);
    EXPECT_EQ(decoded.at(0).spans.size(), 100000);
    qsizetype total = 0;
    for (const PreviewNode &node : decoded)
        total += node.spans.size();
    // At seven values a span, a budget of a million would pay for at most 142,857 spans, fewer
    // once the blocks' own reads are charged. The first paragraph takes 700,000 values and the
    // second gets about 42,800 spans from the rest. The lower bound, 125,000, shows that the
    // budget is really used and reading does not stop early.
    EXPECT_LT(total, PreviewScriptReader::maxValues / 7);
    EXPECT_GT(total, PreviewScriptReader::maxValues / 8);
}

TEST(PreviewDecoderTest, ADocumentCopiesAtMost64MiUnitsOfText)
{
    // Two strings of just over half the budget: the first is copied, the second reads as absent.
    ScriptValue large(QStringLiteral("var s = 'a'.repeat(32 * 1024 * 1024 + 1);"
                                     " [{type: 'paragraph', spans: [{text: s}, {text: s + 'b'}, {text: 'c'}]}]"));
    // 64 Mi units are 67,108,864. The first string takes 33,554,433 and the second needs
    // 33,554,434, three more than the total allows.
    const QList<PreviewNode> decoded = PreviewNode::nodes(large.context(), large.value(), 0);
    ASSERT_EQ(decoded.size(), 1);
    // The span whose text was refused is dropped like one without a text. The refusal does not end
    // the reading: the short 'c' still fits in what is left.
    ASSERT_EQ(decoded.first().spans.size(), 2);
    EXPECT_EQ(decoded.first().spans.at(0).text.size(), 32 * 1024 * 1024 + 1);
    EXPECT_EQ(decoded.first().spans.at(1), plain("c"));
}

TEST(PreviewDecoderTest, DepthIsTheCallersNestingLevel)
{
    ScriptValue blocks(QStringLiteral("[{type: 'quote', children: [{type: 'rule'}]}]"));
    // The depth says how many levels already surround the blocks. From 6 the quote is on the
    // seventh level and its rule on the eighth, both allowed; from 7 the rule falls off; from 8
    // nothing is read at all.
    EXPECT_EQ(PreviewNode::nodes(blocks.context(), blocks.value(), 6),
              QList<PreviewNode>{PreviewNode::quote({PreviewNode::rule(-1)}, -1)});
    EXPECT_EQ(PreviewNode::nodes(blocks.context(), blocks.value(), 7), QList<PreviewNode>{PreviewNode::quote({}, -1)});
    EXPECT_EQ(PreviewNode::nodes(blocks.context(), blocks.value(), 8), QList<PreviewNode>{});
    // A null value, as a failed evaluation may leave behind, decodes to nothing.
    EXPECT_EQ(PreviewNode::nodes(blocks.context(), nullptr, 0), QList<PreviewNode>{});
}

// The answer is read in one call of a walk the context keeps: a plug-in enumerates the globals
// it had, and every later answer in the context reads as the first did, also after the plug-in
// replaced library functions of its own context.
TEST(PreviewDecoderTest, DecodingLeavesThePlugInsContextAsItWas)
{
    // A `var` at the top level becomes an enumerable global, so the list of names compared below
    // is not empty. The closing 0 is just the script's value.
    ScriptValue context(QStringLiteral("var own = 1; 0"));
    const QString names = QStringLiteral("JSON.stringify(Object.keys(globalThis))");
    // Taken before the first decoding, so that a helper the decoder left among the globals would
    // show up as a difference.
    const std::string before = decodedText(context, names).toStdString();
    const QString document = QStringLiteral("[{type: 'paragraph', spans: [{text: 'a\u00e9', bold: 1}], source: 3},"
                                            " {type: 'figure', width: 10, height: 5, shapes: [{type: 'box', x: 0, y: 0, width: 1, height: 1}]}]");
    const QList<PreviewNode> first = PreviewNode::nodes(context.context(), context.evaluate(document), 0);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0), PreviewNode::paragraph({styled(QStringLiteral("a\u00e9"), true)}, 3));
    EXPECT_EQ(decodedText(context, names).toStdString(), before);
    // From here on any use of the context's own push or join would throw. The decoding below must
    // therefore not depend on library functions that a plug-in can replace.
    context.evaluate(QStringLiteral("Array.prototype.push = Array.prototype.join = function () { throw 1; }; 0"));
    EXPECT_EQ(PreviewNode::nodes(context.context(), context.evaluate(document), 0), first);
}

TEST(PreviewDecoderTest, ToInt32WrapsAsTheScriptEngineDoes)
{
    // The fraction is cut towards zero, then the number wraps modulo 2 ** 32 into the signed
    // range. 4294967301.5 loses its half and 4294967296, leaving 5; 2147483648 becomes
    // -2147483648; -2147483649 gains 4294967296 and becomes 2147483647. 1e300 is a multiple of 2
    // ** 32 as a double, so it gives 0. NaN and infinity give 0 too, and converting them with a
    // plain cast would be undefined in C++.
    struct Row {
        double number;
        int expected;
    };
    for (const Row &row : std::vector<Row>{{0.0, 0}, {-0.0, 0}, {2.9, 2}, {-2.9, -2}, {2147483647.0, 2147483647},
                                           {2147483648.0, -2147483648}, {4294967296.0, 0}, {4294967301.5, 5},
                                           {-4294967297.0, -1}, {1e300, 0}, {std::nan(""), 0},
                                           {std::numeric_limits<double>::infinity(), 0}, {-2147483649.0, 2147483647}})
        EXPECT_EQ(PreviewScriptReader::toInt32(row.number), row.expected) << row.number;
}
