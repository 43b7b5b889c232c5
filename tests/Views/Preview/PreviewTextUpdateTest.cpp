/*
 * Checks that a preview rendering updated in place ends up equal to one rendered from scratch. A
 * base list of nodes goes through a table of named edits; update() receives the rendering with the
 * old and new lists, and expectSameRendering() renders the new list afresh and compares positions,
 * figures, copy regions, formats and rectangles. The same edits run one at a time in both
 * directions, one after another on a single rendering, and through a PreviewDocumentView. Both
 * documents must be laid out at one width, and update() must be given the list the rendering
 * holds.
 */
#include "Views/Preview/PreviewTextBuilder.h"

#include "PreviewSamples.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewNodeDiff.h"
#include "Views/Preview/PreviewRenderingProperty.h"
#include "Views/Preview/PreviewTextView.h"
#include "support/EventWaits.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qreal updateWidth = 560;

PreviewNode updateParagraph(const QString &text, qsizetype source = -1)
{
    return PreviewNode::paragraph({PreviewSpan::plain(text)}, source);
}

PreviewNode updateCode(const QString &text)
{
    return PreviewNode::code(text, QStringLiteral("sh"), -1);
}

PreviewFigure updateFigure(double width, double height)
{
    PreviewFigure figure = PreviewSamples::figure();
    figure.width = width;
    figure.height = height;
    return figure;
}

// Every kind of block, a second figure and a few paragraphs, so that one block is far less
// than half of them.
QList<PreviewNode> updateBase()
{
    // The edits below address these nodes by position and shape: the first two and the last need
    // at least one span, and a list, code block, table and figure must be present at the top
    // level. Changing the samples or the order here can leave an edit indexing something that does
    // not exist.
    QList<PreviewNode> nodes = PreviewSamples::everyKind();
    nodes.append(updateParagraph(QStringLiteral("After the first figure.")));
    nodes.append(updateCode(QStringLiteral("echo one\necho two")));
    nodes.append(updateParagraph(QStringLiteral("Between code and a figure.")));
    nodes.append(PreviewNode::figure(updateFigure(120, 60), -1));
    nodes.append(updateParagraph(QStringLiteral("The last paragraph.")));
    return nodes;
}

qsizetype updateIndexOf(const QList<PreviewNode> &nodes, PreviewNode::Kind kind)
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind == kind)
            return i;
    }
    return -1;
}

// A format as compared here: the index of a frame's object differs between documents and says
// nothing the frames' positions do not.
QTextFormat updateComparable(QTextFormat format)
{
    format.clearProperty(QTextFormat::ObjectIndex);
    return format;
}

// Everything a rendering's document holds and how it lays out, item by item, each with a
// description for the failure message.
struct UpdateItem {
    QString what;
    QTextFormat format;
    QRectF rect;

    friend bool operator==(const UpdateItem &a, const UpdateItem &b)
    {
        return a.what == b.what && updateComparable(a.format) == updateComparable(b.format) && a.rect == b.rect;
    }
    // Property keys are written in hex, as Qt's QTextFormat::Property enum lists them, and the
    // stream goes back to decimal for the value. A value with no string form, a brush for example,
    // prints as nothing after its key.
    friend std::ostream &operator<<(std::ostream &out, const UpdateItem &item)
    {
        out << item.what.toStdString() << " rect " << item.rect.x() << "," << item.rect.y() << " " << item.rect.width()
            << "x" << item.rect.height() << " format";
        const QMap<int, QVariant> properties = updateComparable(item.format).properties();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            out << " " << std::hex << it.key() << std::dec << "=" << it.value().toString().toStdString();
        return out;
    }
};

// Makes a document's structure readable in failure messages. Qt ends a paragraph with U+2029 and
// marks the start and end of a frame with U+FDD0 and U+FDD1, so paragraphs a and b read as a¶b and
// a frame around c as {c}.
QString updateVisible(QString text)
{
    text.replace(QChar::ParagraphSeparator, QStringLiteral("¶"));
    text.replace(QChar(0xFDD0), QStringLiteral("{"));
    text.replace(QChar(0xFDD1), QStringLiteral("}"));
    return text;
}

// Walks the frame tree depth first. The frame passed in is not recorded itself, so the root
// frame's own format, where a view's insets live, stays out of the comparison. Frames inside table
// cells are reached through the recursion.
void updateFrameItems(QTextFrame *frame, QAbstractTextDocumentLayout *layout, QList<UpdateItem> &items)
{
    for (QTextFrame *child : frame->childFrames()) {
        QString what = QStringLiteral("frame %1-%2").arg(child->firstPosition()).arg(child->lastPosition());
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            what += QStringLiteral(" table %1x%2").arg(table->rows()).arg(table->columns());
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    items.append({QStringLiteral("cell %1,%2 at %3").arg(row).arg(column).arg(cell.firstPosition()),
                                  cell.format(), {}});
                }
            }
        }
        items.append({what, child->frameFormat(), layout->frameBoundingRect(child)});
        updateFrameItems(child, layout, items);
    }
}

QList<UpdateItem> updateItems(const QTextDocument &document)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    QList<UpdateItem> items;
    // Asking for the document's size also makes Qt finish the layout before the rectangles below
    // are read.
    items.append({QStringLiteral("size"), {}, QRectF(QPointF(), layout->documentSize())});
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString at = QStringLiteral("block %1+%2").arg(block.position()).arg(block.length());
        items.append({at, block.blockFormat(), layout->blockBoundingRect(block)});
        // An empty block has no fragments, yet its character format still sets its height, so the
        // block's own format is listed separately.
        items.append({at + QStringLiteral(" characters"), block.charFormat(), {}});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            items.append({QStringLiteral("fragment %1 \"%2\"").arg(fragment.position()).arg(updateVisible(fragment.text())),
                          fragment.charFormat(), {}});
        }
    }
    // Unlike toPlainText(), toRawText() keeps the frame markers instead of turning them into line
    // breaks, so a frame that begins or ends at the wrong character shows up here.
    QString text = document.toRawText();
    items.append({QStringLiteral("text ") + updateVisible(text), {}, {}});
    updateFrameItems(document.rootFrame(), layout, items);
    return items;
}

// Writes a region as [start-end text: start-end in first-last]. Frame pointers differ between two
// documents even when the content is the same, so a corner's frame is described by its positions,
// with -1 for both when there is none.
QString updateRegions(const PreviewRendering &rendering)
{
    QString described;
    for (const PreviewRenderingCopyRegion &region : rendering.copyRegions) {
        described += QStringLiteral("[%1-%2 %3:").arg(region.start).arg(region.end).arg(region.copyText());
        for (const PreviewRenderingCorner &corner : region.corners) {
            described += QStringLiteral(" %1-%2 in %3-%4")
                             .arg(corner.start)
                             .arg(corner.end)
                             .arg(corner.frame ? corner.frame->firstPosition() : -1)
                             .arg(corner.frame ? corner.frame->lastPosition() : -1);
        }
        described += u']';
    }
    return described;
}

// Reads the indices from the text itself, in document order, rather than from rendering.figures.
// Comparing both with the fresh rendering catches a figure list that was updated while the objects
// in the text kept their former numbers.
QList<int> updateFigureIndices(const PreviewRendering &rendering)
{
    QList<int> indices;
    for (QTextBlock block = rendering.document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.objectType() == PreviewRenderingProperty::figureObject)
                indices.append(format.intProperty(PreviewRenderingProperty::figureIndex));
        }
    }
    return indices;
}

// Qt may lay out lazily after the width is set; asking for documentSize() makes it complete. The
// size itself is not needed.
void updateLayOut(const PreviewRendering &rendering)
{
    rendering.document->setTextWidth(updateWidth);
    rendering.document->documentLayout()->documentSize();
}

// The rendering updated in place holds what a rendering written anew does, and lays out the
// same.
// A view lays its rendering out itself, at its own width and with its insets; a rendering that
// is not shown is laid out here.
void expectSameRendering(const PreviewRendering &updated, const QList<PreviewNode> &nodes, const PreviewStyle &style,
                         bool shown = false)
{
    const PreviewRendering fresh = PreviewTextBuilder::render(nodes, style);
    if (shown) {
        // Text wraps within the root frame's margins, so the fresh document takes over the format
        // and width the view gave to its own. The shown document is not given a width again, which
        // could hide a stale layout.
        fresh.document->rootFrame()->setFrameFormat(updated.document->rootFrame()->frameFormat());
        fresh.document->setTextWidth(updated.document->textWidth());
    } else {
        updateLayOut(fresh);
        updateLayOut(updated);
    }
    EXPECT_EQ(updated.blockStarts, fresh.blockStarts);
    // The loop below indexes both lists, so a difference in length has to end the comparison here.
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(updated.figures.size(), fresh.figures.size());
    for (qsizetype i = 0; i < fresh.figures.size(); ++i) {
        EXPECT_EQ(updated.figures[i].position, fresh.figures[i].position) << "figure " << i;
        EXPECT_TRUE(updated.figures[i].figure == fresh.figures[i].figure) << "figure " << i;
    }
    EXPECT_EQ(updateFigureIndices(updated), updateFigureIndices(fresh));
    EXPECT_EQ(updateRegions(updated).toStdString(), updateRegions(fresh).toStdString());
    const QList<UpdateItem> got = updateItems(*updated.document);
    const QList<UpdateItem> wanted = updateItems(*fresh.document);
    // One inserted character shifts the positions recorded after it, which could produce hundreds
    // of failures, so reporting ends after four. The sizes are compared after the loop, once the
    // first differing items have been printed.
    int differences = 0;
    for (qsizetype i = 0; i < std::min(got.size(), wanted.size()) && differences < 4; ++i) {
        if (!(got[i] == wanted[i])) {
            ADD_FAILURE() << "item " << i << ": got " << got[i] << ", wanted " << wanted[i];
            ++differences;
        }
    }
    EXPECT_EQ(got.size(), wanted.size());
}

struct UpdateEdit {
    // Becomes part of the test's name once characters other than letters and digits turn into
    // underscores, so names must stay distinct after that: "a-b" and "a b" would collide.
    const char *name;
    std::function<QList<PreviewNode>(QList<PreviewNode>)> edit;
    // The blocks are written again in place, rather than the whole rendering anew.
    bool inPlace = true;
};

QList<UpdateEdit> updateEdits()
{
    using Kind = PreviewNode::Kind;
    // The lambdas run after this function has returned, so the ones that use this paragraph
    // capture it by value.
    const auto paragraph = updateParagraph(QStringLiteral("A new paragraph."));
    return {
        {"insert at the start", [=](auto nodes) { nodes.prepend(paragraph); return nodes; }},
        {"insert code at the start", [](auto nodes) { nodes.prepend(updateCode(QStringLiteral("ls"))); return nodes; }},
        {"delete at the start", [](auto nodes) { nodes.removeFirst(); return nodes; }},
        {"delete two at the start", [](auto nodes) { nodes.remove(0, 2); return nodes; }},
        {"change the first heading", [](auto nodes) {
             nodes[0].spans[0].text = QStringLiteral("Another title");
             return nodes;
         }},
        {"a paragraph first becomes code", [](auto nodes) { nodes[0] = updateCode(QStringLiteral("ls -l")); return nodes; }},
        {"insert in the middle", [=](auto nodes) { nodes.insert(5, paragraph); return nodes; }},
        {"delete in the middle", [](auto nodes) { nodes.remove(5); return nodes; }},
        {"change in the middle", [](auto nodes) {
             nodes[1].spans.last().text = QStringLiteral(" and more words.");
             return nodes;
         }},
        {"insert at the end", [=](auto nodes) { nodes.append(paragraph); return nodes; }},
        {"insert a frame at the end", [](auto nodes) { nodes.append(PreviewNode::rule(-1)); return nodes; }},
        {"delete at the end", [](auto nodes) { nodes.removeLast(); return nodes; }},
        {"change at the end", [](auto nodes) {
             nodes.last().spans[0].text = QStringLiteral("Edited last paragraph.");
             return nodes;
         }},
        {"change a list item", [](auto nodes) {
             const qsizetype list = updateIndexOf(nodes, Kind::list);
             // Alters two levels in one edit: a task in the second item's nested list is unticked,
             // and the outer list gains an item. The sample list must therefore have a second item
             // whose first child is a list with items.
             nodes[list].listContent.items[1].children[0].listContent.items[0].checked = false;
             nodes[list].listContent.items.append(PreviewListItem{{PreviewSpan::plain(QStringLiteral("fourth"))}, {}, {}});
             return nodes;
         }},
        {"change a code block", [](auto nodes) {
             nodes[updateIndexOf(nodes, Kind::code)].text += QStringLiteral("\n// one more line");
             return nodes;
         }},
        {"change a table", [](auto nodes) {
             PreviewTable &table = nodes[updateIndexOf(nodes, Kind::table)].tableContent;
             table.rows.append({{PreviewSpan::plain(QStringLiteral("gamma"))}, {PreviewSpan::plain(QStringLiteral("new"))}});
             return nodes;
         }},
        {"change a figure", [](auto nodes) {
             nodes[updateIndexOf(nodes, Kind::figure)].figureContent = updateFigure(300, 300);
             return nodes;
         }},
        {"insert a figure before another", [](auto nodes) {
             nodes.insert(updateIndexOf(nodes, Kind::figure), PreviewNode::figure(updateFigure(90, 40), -1));
             return nodes;
         }},
        {"delete a figure before another", [](auto nodes) {
             nodes.remove(updateIndexOf(nodes, Kind::figure));
             return nodes;
         }},
        {"a block that writes nothing in the middle", [](auto nodes) {
             // An empty list adds no text but still takes a place among the nodes, so the block
             // starts grow by one while the document's text stays as it was.
             nodes.insert(4, PreviewNode::list({}, -1));
             return nodes;
         }},
        {"a block that writes nothing at the start", [](auto nodes) {
             nodes.prepend(PreviewNode::quote({}, -1));
             return nodes;
         }},
        {"only the sources move", [](auto nodes) {
             // Gives the nodes sources 7, 17, 27 and so on. Nothing drawn depends on them, so the
             // update has to succeed and the document must still equal a fresh one.
             for (qsizetype i = 0; i < nodes.size(); ++i)
                 nodes[i].source = 10 * i + 7;
             return nodes;
         }},
        {"every block changed", [](auto nodes) {
             for (PreviewNode &node : nodes)
                 node = updateParagraph(QStringLiteral("changed"));
             return nodes;
         }, false},
        {"everything goes", [](auto) { return QList<PreviewNode>{}; }, false},
    };
}

void PrintTo(const UpdateEdit &edit, std::ostream *out)
{
    *out << edit.name;
}

class PreviewTextEditTest : public ::testing::TestWithParam<UpdateEdit> {};

TEST_P(PreviewTextEditTest, AnUpdateInPlaceEqualsARenderingWrittenAnew)
{
    const PreviewStyle style = PreviewSamples::style(Theme::defaultLight());
    const QList<PreviewNode> before = updateBase();
    const QList<PreviewNode> after = GetParam().edit(before);
    // Both ways: the edit, and the edit undone.
    for (const auto &[from, to] : {std::pair(before, after), std::pair(after, before)}) {
        PreviewRendering rendering = PreviewTextBuilder::render(from, style);
        // Laid out before the update, as a document on screen would be, so the update has an
        // existing layout to change and stale rectangles can show up in the comparison.
        updateLayOut(rendering);
        const std::optional<PreviewTextChange> change = PreviewTextBuilder::update(rendering, from, to, style);
        // Fails both when an edit meant to be done in place is declined and when one that should
        // be written anew is not. After a decline there is no change to compare.
        ASSERT_EQ(change.has_value(), GetParam().inPlace);
        if (change)
            expectSameRendering(rendering, to, style);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, PreviewTextEditTest, ::testing::ValuesIn(updateEdits()),
                         [](const ::testing::TestParamInfo<UpdateEdit> &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 // GoogleTest accepts letters, digits and underscores in these
                                 // names. The cast matters because std::isalnum is undefined for
                                 // negative values, which a plain char can have.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(PreviewTextUpdateTest, FromNothingAndBackIsWrittenAnew)
{
    const PreviewStyle style = PreviewSamples::style(Theme::defaultLight());
    PreviewRendering empty = PreviewTextBuilder::render({}, style);
    EXPECT_FALSE(PreviewTextBuilder::update(empty, {}, updateBase(), style));
    PreviewRendering full = PreviewTextBuilder::render(updateBase(), style);
    EXPECT_FALSE(PreviewTextBuilder::update(full, updateBase(), {}, style));
    // Nothing to nothing changes nothing.
    EXPECT_TRUE(PreviewTextBuilder::update(empty, {}, {}, style));
}

TEST(PreviewTextUpdateTest, UpdatesFollowEachOther)
{
    const PreviewStyle style = PreviewSamples::style(Theme::defaultLight());
    QList<PreviewNode> shown = updateBase();
    PreviewRendering rendering = PreviewTextBuilder::render(shown, style);
    updateLayOut(rendering);
    // The edits pile up on one rendering, so a wrong position left behind by one update can
    // surface in the next. Indices in the edits then refer to the changed list: once the first
    // insertion has been made, index 0 is the new paragraph and no longer the base's first node.
    for (const UpdateEdit &edit : updateEdits()) {
        if (!edit.inPlace)
            continue;
        QList<PreviewNode> next = edit.edit(shown);
        // An update may be declined here because the accumulated list differs from the base. The
        // rendering then has to match shown still, since both are kept and the next edit starts
        // from them.
        if (!PreviewTextBuilder::update(rendering, shown, next, style))
            continue;
        shown = std::move(next);
        SCOPED_TRACE(edit.name);
        expectSameRendering(rendering, shown, style);
    }
}

TEST(PreviewTextUpdateTest, ThePaneShowsWhatANewRenderingWould)
{
    const PreviewStyle style = PreviewSamples::style(Theme::defaultLight());
    PreviewDocumentView view;
    view.resize(640, 480);
    view.show();
    QList<PreviewNode> shown = updateBase();
    view.present(shown, style);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    const QList<UpdateEdit> edits = updateEdits();
    // Each edit, then back, through the pane: in place or written anew as it decides.
    for (const UpdateEdit &edit : edits) {
        SCOPED_TRACE(edit.name);
        for (const QList<PreviewNode> &next : {edit.edit(shown), shown}) {
            // The document's address tells the two ways apart: an update in place keeps the same
            // QTextDocument, while a new rendering brings its own.
            const QTextDocument *before = view.textView()->document();
            view.present(next, style);
            ASSERT_TRUE(EventWaits::drainPostedEvents());
            EXPECT_EQ(view.textView()->document() == before, edit.inPlace);
            expectSameRendering(view.textView()->rendering(), next, style, true);
        }
    }
}

TEST(PreviewTextUpdateTest, TheFiguresChangedAreNamed)
{
    const PreviewStyle style = PreviewSamples::style(Theme::defaultLight());
    const QList<PreviewNode> before = updateBase();
    QList<PreviewNode> after = before;
    after.insert(updateIndexOf(after, PreviewNode::Kind::figure), PreviewNode::figure(updateFigure(90, 40), -1));
    PreviewRendering rendering = PreviewTextBuilder::render(before, style);
    const std::optional<PreviewTextChange> change = PreviewTextBuilder::update(rendering, before, after, style);
    ASSERT_TRUE(change);
    // The new figure goes in before the first existing one: the change begins at figure 0, takes
    // none away and adds one. The figures already there move along by one and do not count as
    // changed.
    EXPECT_EQ(change->firstFigure, 0);
    EXPECT_EQ(change->removedFigures, 0);
    EXPECT_EQ(change->addedFigures, 1);
}

TEST(PreviewNodeDiffTest, SourcesDrawNothing)
{
    PreviewNode quote = PreviewNode::quote({updateParagraph(QStringLiteral("a"), 3)}, 1);
    PreviewNode moved = PreviewNode::quote({updateParagraph(QStringLiteral("a"), 9)}, 7);
    EXPECT_TRUE(PreviewNodeDiff::drawAlike(quote, moved));
    moved.children[0].spans[0].isBold = true;
    EXPECT_FALSE(PreviewNodeDiff::drawAlike(quote, moved));

    // From a, b, a to a single a, the first node matches at the start. The final a would match at
    // the end too, but the new list's one node is already used up by the prefix, so the suffix is
    // 0.
    const QList<PreviewNode> shown{updateParagraph(QStringLiteral("a")), updateParagraph(QStringLiteral("b")),
                                   updateParagraph(QStringLiteral("a"))};
    const PreviewNodeDiff diff = PreviewNodeDiff::between(shown, {updateParagraph(QStringLiteral("a"))});
    EXPECT_EQ(diff.prefix, 1);
    EXPECT_EQ(diff.suffix, 0);
}

} // namespace
