// The block views: what each kind shows, the copy buttons, literal span text, colours inside
// quotes, and what clicking a link does.

#include "Views/Preview/PreviewBar.h"
#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewCodeBlockView.h"
#include "Views/Preview/PreviewCopyBlockButton.h"
#include "Views/Preview/PreviewLinks.h"
#include "Views/Preview/PreviewListItemView.h"
#include "Views/Preview/PreviewSideScroller.h"
#include "Views/Preview/PreviewTableView.h"
#include "Views/Preview/PreviewTextLabel.h"

#include "support/IsolatedTest.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A fixed style, so that sizes and colours do not depend on the user's settings. It has no
// `baseUrl`; a test with relative links sets one itself.
PreviewStyle blockTestStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    style.bodySize = 11;
    style.codeFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    return style;
}

PreviewSpan linkSpan(QString text, QString target)
{
    PreviewSpan span = PreviewSpan::plain(std::move(text));
    span.link = std::move(target);
    return span;
}

QColor colourOfFragment(const PreviewTextLabel &label, const QString &text)
{
    // A fragment is a run of characters in one format, and the text has to match a whole run:
    // "said " with its blank, not "said". Neighbouring spans of equal format merge into one run
    // and would not be found. Without a match the answer is an invalid colour, which equals none
    // of the expected ones.
    for (QTextBlock block = label.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment().charFormat().foreground().color();
    return {};
}

// Receives the URLs the views hand to the desktop, in place of a browser or mail program.
class DesktopUrlCatcher : public QObject {
    Q_OBJECT

public:
    DesktopUrlCatcher()
    {
        // Also lists schemes that the link rule refuses, such as "smb" and "x-custom", so that a
        // link opened by mistake is recorded and fails the test. The destructor must name the same
        // schemes, or a handler would be left behind for later tests.
        for (const char *scheme : {"http", "https", "mailto", "ftp", "smb", "file", "x-custom"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~DesktopUrlCatcher() override
    {
        for (const char *scheme : {"http", "https", "mailto", "ftp", "smb", "file", "x-custom"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Clicks the first character of `text` in the label.
void clickText(PreviewTextLabel &label, const QString &text)
{
    // The position in the plain text serves as the cursor position in the document.
    const int at = label.document()->toPlainText().indexOf(text);
    // Leaves this function only; the calling test goes on and fails at its own checks.
    ASSERT_GE(at, 0);
    QTextCursor cursor(label.document());
    cursor.setPosition(at + 1);
    // The line layout counts from the start of its block, hence the subtraction of the block's
    // position.
    const QTextLine line = cursor.block().layout()->lineForTextPosition(at + 1 - cursor.block().position());
    // The cursor position `at + 1` is the right edge of the first character. Two pixels to its
    // left is inside that character, and half the line's height keeps the click off the
    // neighbouring lines.
    const QPointF point(line.cursorToX(at + 1 - cursor.block().position()) - 2,
                        cursor.block().layout()->position().y() + line.y() + line.height() / 2);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

class PreviewBlockViewTest : public IsolatedTest {};

} // namespace

TEST_F(PreviewBlockViewTest, MarkupInSpansIsShownLiterally)
{
    // Contains a tag that would load a local file and one that would change the font, so reading
    // it as rich text would alter what is shown.
    const QString markup = QStringLiteral("<img src=\"file:///etc/passwd\"><b>x</b>");
    PreviewBlockView view(PreviewNode::paragraph({PreviewSpan::plain(markup)}, -1), blockTestStyle());
    const auto labels = view.findChildren<PreviewTextLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), markup);
    PreviewNode list = PreviewNode::list({true, 1, {PreviewListItem{{PreviewSpan::plain(markup)}, {}, {}}}}, -1);
    PreviewBlockView listView(list, blockTestStyle());
    // A QLabel left at its default format guesses from the tags whether its text is rich, so each
    // label in the list has to be set to plain text. This covers the marker labels as well.
    for (const QLabel *label : listView.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(PreviewBlockViewTest, HeadingsHaveTheirBarAndPadding)
{
    struct Row {
        int level;
        int top;
        bool bar;
    };
    // Levels 2 and 3 are the two sides of the change: up to 2 a heading has a line and 10 pixels
    // above it, from 3 on no line and 4 pixels. Level 6 checks the far end.
    for (const Row &row : {Row{1, 10, true}, Row{2, 10, true}, Row{3, 4, false}, Row{6, 4, false}}) {
        PreviewBlockView view(PreviewNode::heading(row.level, {PreviewSpan::plain(QStringLiteral("Title"))}, -1),
                              blockTestStyle());
        EXPECT_EQ(view.layout()->contentsMargins().top(), row.top) << row.level;
        const auto bars = view.findChildren<PreviewBar *>();
        EXPECT_EQ(bars.size(), row.bar ? 1 : 0) << row.level;
        if (row.bar)
            EXPECT_EQ(bars[0]->height(), 1);
    }
}

TEST_F(PreviewBlockViewTest, ParagraphsWrapToTheirFullHeight)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word ");
    PreviewBlockView view(PreviewNode::paragraph({PreviewSpan::plain(text)}, -1), blockTestStyle());
    ASSERT_TRUE(view.hasHeightForWidth());
    // The 40 words fit on far fewer lines at 2000 than at 150, so the height has to follow the
    // width. A view that reported one fixed height would have its text cut off or leave a gap.
    EXPECT_GT(view.heightForWidth(150), 2 * view.heightForWidth(2000));
    view.resize(150, view.heightForWidth(150));
    view.show();
    auto *label = view.findChild<PreviewTextLabel *>();
    // Checks the label as laid out: it got at least the height its own width calls for, so the
    // last lines are not clipped.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

TEST_F(PreviewBlockViewTest, ListMarkersAndTaskBoxes)
{
    PreviewList ordered;
    ordered.isOrdered = true;
    // Numbering starts from `start` and goes up by one for each item, so three items from 3 give
    // "3.", "4." and "5.".
    ordered.start = 3;
    ordered.items = QList<PreviewListItem>(3, PreviewListItem{{PreviewSpan::plain(QStringLiteral("x"))}, {}, {}});
    PreviewBlockView orderedView(PreviewNode::list(ordered, -1), blockTestStyle());
    QStringList markers;
    for (const PreviewListItemView *item : orderedView.findChildren<PreviewListItemView *>())
        markers << item->marker()->text();
    EXPECT_EQ(markers, (QStringList{"3.", "4.", "5."}));
    const auto *first = orderedView.findChildren<PreviewListItemView *>().first();
    // A minimum width with the markers set to the trailing side lines up the item texts, whether a
    // number has one digit or two.
    EXPECT_GE(first->marker()->minimumWidth(), 18);
    EXPECT_TRUE(first->marker()->alignment() & Qt::AlignTrailing);

    PreviewList tasks;
    // The second field is the task state and has three values: left empty the item is an ordinary
    // one with a bullet, `true` is a ticked box and `false` an open one. An empty state must
    // therefore not be read as `false`.
    tasks.items = {PreviewListItem{{PreviewSpan::plain(QStringLiteral("a"))}, {}, {}},
                   PreviewListItem{{PreviewSpan::plain(QStringLiteral("b"))}, true, {}},
                   PreviewListItem{{PreviewSpan::plain(QStringLiteral("c"))}, false, {}}};
    PreviewBlockView taskView(PreviewNode::list(tasks, -1), blockTestStyle());
    const auto items = taskView.findChildren<PreviewListItemView *>();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->marker()->text(), QStringLiteral("\u2022"));
    EXPECT_EQ(items[1]->markerSymbol(), QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(items[2]->markerSymbol(), QStringLiteral("square"));
    // A task box is drawn as a picture in the marker label; `markerSymbol` gives only its name, so
    // the picture is checked apart from it.
    EXPECT_FALSE(items[1]->marker()->pixmap().isNull());
}

TEST_F(PreviewBlockViewTest, TablesFillMissingCellsAndCopyAsMarkdown)
{
    PreviewTable table;
    // Two headers over a row of three cells: the table takes the widest row as its width, so the
    // third column needs an empty header.
    table.headers = {{PreviewSpan::plain(QStringLiteral("A"))}, {PreviewSpan::plain(QStringLiteral("B"))}};
    table.rows = {{{PreviewSpan::plain(QStringLiteral("1"))}, {PreviewSpan::plain(QStringLiteral("2"))},
                   {PreviewSpan::plain(QStringLiteral("3"))}}};
    PreviewTableView view(table, blockTestStyle());
    QGridLayout *grid = view.grid();
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalSpacing(), 16);
    EXPECT_EQ(grid->verticalSpacing(), 7);
    // The widget is taken without a null check, so a missing cell has to be filled with an empty
    // label for the lookup at (0, 2) to work. Grid row 0 holds the headers, row 1 the line below
    // them, and the data starts at row 2.
    const auto cellAt = [grid](int row, int column) {
        return qobject_cast<PreviewTextLabel *>(grid->itemAtPosition(row, column)->widget());
    };
    EXPECT_EQ(cellAt(0, 2)->text(), QString());
    EXPECT_EQ(cellAt(0, 0)->document()->begin().begin().fragment().charFormat().font().weight(), QFont::Bold);
    EXPECT_NE(qobject_cast<PreviewBar *>(grid->itemAtPosition(1, 0)->widget()), nullptr);
    EXPECT_EQ(cellAt(2, 2)->text(), QStringLiteral("3"));
    EXPECT_FALSE(cellAt(2, 0)->isSelectable());

    view.copyButton()->click();
    // The button copies the table's Markdown form, not the text of the cells as displayed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), table.markdown());
    EXPECT_EQ(view.copyButton()->accessibleName(), QStringLiteral("Copy table"));

    PreviewTable headless;
    // Without headers neither the header row nor the line below it is made, so the data starts at
    // grid row 0.
    headless.rows = {{{PreviewSpan::plain(QStringLiteral("only"))}}};
    PreviewTableView headlessView(headless, blockTestStyle());
    EXPECT_TRUE(headlessView.findChildren<PreviewBar *>().isEmpty());
    EXPECT_EQ(headlessView.grid()->rowCount(), 1);
}

TEST_F(PreviewBlockViewTest, WideTablesAndLongCodeScrollSideways)
{
    PreviewTable wide;
    QList<PreviewTable::Cell> row;
    for (int c = 0; c < 50; ++c)
        row.append({PreviewSpan::plain(QStringLiteral("column %1").arg(c))});
    wide.headers = row;
    wide.rows = {row, row};
    PreviewTableView table(wide, blockTestStyle());
    table.resize(400, table.sizeHint().height());
    table.show();
    EXPECT_EQ(table.grid()->columnCount(), 50);
    EXPECT_EQ(table.width(), 400);
    auto *area = table.findChild<PreviewSideScroller *>();
    // The view keeps the 400 it was given, while the grid inside the scroller is as wide as its 50
    // columns need. Were the two widths tied together, the columns would be squeezed or the pane
    // pushed wider.
    EXPECT_GT(area->widget()->width(), 2000);

    // One line of a million characters is the extreme case: it must stay a single unwrapped block,
    // so the code area grows sideways and the view stays under 100 pixels high.
    const QString line(1'000'000, u'x');
    PreviewCodeBlockView code(line, std::nullopt, blockTestStyle());
    code.resize(400, code.sizeHint().height());
    code.show();
    EXPECT_FALSE(code.codeLabel()->hasHeightForWidth());
    EXPECT_EQ(code.codeLabel()->document()->blockCount(), 1);
    EXPECT_GT(code.codeArea()->widget()->width(), 400);
    EXPECT_LT(code.height(), 100);
    // Grabbing makes the view really paint the long line, which laying it out alone does not.
    const QImage shot = code.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(PreviewBlockViewTest, CodeBlocksShowTheirCopyButtonWhileHovered)
{
    PreviewCodeBlockView code(QStringLiteral("let x = 1\nlet y = 2"), QStringLiteral("swift"), blockTestStyle());
    code.resize(300, code.sizeHint().height());
    code.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&code));
    // The pointer may start anywhere on the offscreen screen, over the block too.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&code, &away);
    EXPECT_FALSE(code.copyButton()->isVisible());
    // The events are sent straight to the widget, so the test does not depend on where the pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&code, &enter);
    EXPECT_TRUE(code.copyButton()->isVisible());
    // The button sits 4 pixels from the top and right edges: x is 300 - 4 - 24 = 272 for a button
    // of 24 by 20.
    EXPECT_EQ(code.copyButton()->geometry(), QRect(300 - 4 - 24, 4, 24, 20));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&code, &leave);
    EXPECT_FALSE(code.copyButton()->isVisible());
    EXPECT_EQ(code.findChild<QLabel *>()->text(), QStringLiteral("swift"));
}

TEST_F(PreviewBlockViewTest, CopyButtonConfirmsForOneAndAHalfSecondsFromTheLatestCopy)
{
    QString text = QStringLiteral("first");
    // The button is given a function, not a string, and the lambda refers to the local `text`. It
    // is asked again at each click, which is how the second copy gets "second".
    PreviewCopyBlockButton button([&text] { return text; }, QStringLiteral("Copy code"), blockTestStyle());
    EXPECT_EQ(button.size(), QSize(24, 20));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copy code"));
    // Two changes are expected in the whole test, one when the first click turns the state on and
    // one when the period ends. The second click comes while the state is already on and must not
    // report another.
    QSignalSpy changes(&button, &PreviewCopyBlockButton::copiedChanged);

    button.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
    EXPECT_TRUE(button.isCopied());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copied"));

    // A newer copy, some time later, starts the period again and copies what the block shows now.
    QTest::qWait(600);
    text = QStringLiteral("second");
    // Measured from the second click to tell a restarted period from the old one. After the wait
    // of 600 ms a period of 1500 begun by the first click would end about 900 ms from here, well
    // short of the 1425 that 95 % comes to.
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    button.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
    ASSERT_TRUE(changes.wait(10'000));
    EXPECT_FALSE(button.isCopied());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy"));
    // Timers may fire up to 5 % early.
    EXPECT_GE(sinceSecond.elapsed(), PreviewCopyBlockButton::confirmationMilliseconds * 95 / 100);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(PreviewBlockViewTest, QuotesDimTheirTextButNotLinksOrCode)
{
    const PreviewStyle style = blockTestStyle();
    const PreviewNode quote = PreviewNode::quote(
        {PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("said ")),
                                 linkSpan(QStringLiteral("here"), QStringLiteral("https://example.com"))},
                                -1),
         PreviewNode::code(QStringLiteral("code"), std::nullopt, -1)},
        -1);
    PreviewBlockView view(quote, style);
    const auto bars = view.findChildren<PreviewBar *>();
    // One bar for the quote itself; the paragraph and the code block inside it add none.
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->width(), 3);
    PreviewTextLabel *paragraph = nullptr;
    // The code block's text sits in a label of the same class, so the paragraph is picked by its
    // text and not by being found first.
    for (PreviewTextLabel *label : view.findChildren<PreviewTextLabel *>())
        if (label->text().startsWith(u"said"))
            paragraph = label;
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(colourOfFragment(*paragraph, QStringLiteral("said ")),
              style.color(PreviewInk::named(PreviewInk::Kind::secondary)));
    EXPECT_EQ(colourOfFragment(*paragraph, QStringLiteral("here")),
              style.color(PreviewInk::named(PreviewInk::Kind::accent)));
    const auto *code = view.findChild<PreviewCodeBlockView *>();
    // The dimming is meant for the quote's plain text. Code keeps the theme's normal foreground,
    // and the link above its accent colour.
    EXPECT_EQ(colourOfFragment(*code->codeLabel(), QStringLiteral("code")), style.theme.foreground);
}

TEST_F(PreviewBlockViewTest, LinkRule)
{
    const QString file = pathFor(QStringLiteral("notes/a.md"));
    // Opening a file for writing does not create its folder, so that is made first. The temporary
    // QFile closes at once and leaves an empty file, which is enough for the rule, since it asks
    // for an existing file and not for content.
    QDir().mkpath(QFileInfo(file).path());
    QFile(file).open(QIODevice::WriteOnly);
    using Action = PreviewLinks::Action;
    // A local path opens only when it is an ordinary file: a missing file, a folder and a device
    // such as "/dev/null" are refused, though the last two exist. Schemes are matched whatever
    // their case, and one that is not listed for the system does nothing.
    const std::vector<std::pair<QUrl, Action>> rows = {
        {QUrl::fromLocalFile(file), Action::openInWindow},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("notes/missing.md"))), Action::none},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("notes"))), Action::none},
        {QUrl::fromLocalFile(QStringLiteral("/dev/null")), Action::none},
        {QUrl(QStringLiteral("https://example.com")), Action::openInSystem},
        {QUrl(QStringLiteral("HTTPS://example.com")), Action::openInSystem},
        {QUrl(QStringLiteral("http://example.com")), Action::openInSystem},
        {QUrl(QStringLiteral("MailTo:a@example.com")), Action::openInSystem},
        {QUrl(QStringLiteral("ftp://example.com/x")), Action::none},
        {QUrl(QStringLiteral("smb://server/share")), Action::none},
        {QUrl(QStringLiteral("x-custom:run")), Action::none},
        {QUrl(QStringLiteral("javascript:alert(1)")), Action::none},
    };
    for (const auto &[url, action] : rows)
        EXPECT_EQ(PreviewLinks::action(url), action) << url.toString().toStdString();
}

TEST_F(PreviewBlockViewTest, ClickedLinksOpenByTheRule)
{
    const QString file = pathFor(QStringLiteral("notes/a.md"));
    QDir().mkpath(QFileInfo(file).path());
    QFile(file).open(QIODevice::WriteOnly);
    PreviewStyle style = blockTestStyle();
    style.baseUrl = QUrl::fromLocalFile(pathFor(QStringLiteral("notes")));
    // Four links, one for each outcome: an existing file, a web address, a refused scheme and a
    // missing file. The plain blanks between them keep the links apart as runs of their own.
    const PreviewNode paragraph = PreviewNode::paragraph(
        {linkSpan(QStringLiteral("FILE"), QStringLiteral("a.md")), PreviewSpan::plain(QStringLiteral(" ")),
         linkSpan(QStringLiteral("WEB"), QStringLiteral("https://example.com/")), PreviewSpan::plain(QStringLiteral(" ")),
         linkSpan(QStringLiteral("SMB"), QStringLiteral("smb://server/share")), PreviewSpan::plain(QStringLiteral(" ")),
         linkSpan(QStringLiteral("GONE"), QStringLiteral("gone.md"))},
        -1);
    // The paragraph sits in a list item, so a nested block's clicks reach the outer view too.
    PreviewList list;
    list.items = {PreviewListItem{{PreviewSpan::plain(QStringLiteral("item"))}, {}, {paragraph}}};
    PreviewBlockView view(PreviewNode::list(list, -1), style);
    view.resize(600, view.heightForWidth(600));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    DesktopUrlCatcher desktop;
    // The view does not open files itself but reports them by this signal, leaving the window to
    // act. Web links go to the desktop, so the two outcomes are collected in different places.
    QSignalSpy files(&view, &PreviewBlockView::fileLinkActivated);
    PreviewTextLabel *label = nullptr;
    for (PreviewTextLabel *candidate : view.findChildren<PreviewTextLabel *>())
        if (candidate->text().startsWith(u"FILE"))
            label = candidate;
    ASSERT_NE(label, nullptr);
    for (const char *text : {"FILE", "WEB", "SMB", "GONE"})
        clickText(*label, QString::fromLatin1(text));
    // Four clicks lead to one file and one web address. The missing file must not be reported
    // here, and the "smb" link would show up in `desktop.opened` if it had been passed on.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][0].toUrl(), QUrl::fromLocalFile(file));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/"))});
}

TEST_F(PreviewBlockViewTest, TextCanBeSelectedAndCopied)
{
    PreviewBlockView view(PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("alpha beta"))}, -1),
                          blockTestStyle());
    view.resize(400, view.heightForWidth(400));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *label = view.findChild<PreviewTextLabel *>();
    // Three pixels from the left edge is inside the first word, and a double click selects the
    // word under it, so the blank and "beta" stay out.
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, label->height() / 2));
    EXPECT_EQ(label->selectedText(), QStringLiteral("alpha"));
    label->setFocus();
    // Selecting everything replaces the word chosen by the double click, so the clipboard must
    // receive the whole paragraph.
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta"));
}

#include "PreviewBlockViewTest.moc"
