#include "Editor/CodeTextView.h"

#include "EditingCase.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

// The caret past the end of a line: arrows, clicks and typing there, driven through the
// view's own key and mouse handling.

namespace {

struct Place {
    QString marked;
    int virtualColumns = 0;
    friend bool operator==(const Place &, const Place &) = default;
};

void PrintTo(const Place &place, std::ostream *out)
{
    *out << place.marked.toStdString() << " +" << place.virtualColumns;
}

Place placeOf(const TestSession &session)
{
    return Place{MarkedText::format(session.storage.string(), session.view->selectedRanges()),
                 session.view->virtualColumns()};
}

std::unique_ptr<TestSession> sessionAt(const char *marked, bool allowed = true)
{
    const MarkedText text = MarkedText::parse(QString::fromUtf8(marked));
    auto session = std::make_unique<TestSession>(text.text);
    session->view->setAllowsVirtualSpace(allowed);
    session->view->setSelectedRanges(text.selection);
    return session;
}

void click(CodeTextView &view, QPointF at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
}

void press(TestSession &session, std::initializer_list<Qt::Key> keys)
{
    for (const Qt::Key key : keys)
        QTest::keyClick(session.view, key);
}

TEST(CodeTextViewVirtualSpaceTest, ArrowsGoPastTheLineEndAndKeepTheirColumnAcrossShortLines)
{
    const struct {
        const char *start;
        std::initializer_list<Qt::Key> keys;
        Place end;
    } rows[] = {
        {"ab|\ncd", {Qt::Key_Right, Qt::Key_Right}, {"ab|\ncd", 2}},
        {"ab|\ncd", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}, {"ab|\ncd", 1}},
        {"ab|\ncd", {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}, {"a|b\ncd", 0}},
        // Down from column 10 over a 4-column line, and on to column 10 again.
        {"0123456789|\nabcd\n0123456789abc", {Qt::Key_Down}, {"0123456789\nabcd|\n0123456789abc", 6}},
        {"0123456789|\nabcd\n0123456789abc", {Qt::Key_Down, Qt::Key_Down}, {"0123456789\nabcd\n0123456789|abc", 0}},
        {"ab|\n\nabcd", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}, {"ab\n\nabc|d", 0}},
        // A column inside an astral character lands on its start, with no virtual part.
        {"ab|\na😀b", {Qt::Key_Down}, {"ab\na|😀b", 0}},
        {"a😀|\nabcdef", {Qt::Key_Down}, {"a😀\nabc|def", 0}},
        // At the first and last line the text view's own move goes to the text's ends.
        {"a|b\ncd", {Qt::Key_Up}, {"|ab\ncd", 0}},
        {"ab\nc|d", {Qt::Key_Down}, {"ab\ncd|", 0}},
        // Any other move starts from the text.
        {"ab|\ncd", {Qt::Key_Right, Qt::Key_End}, {"ab|\ncd", 0}},
        {"ab|\ncd", {Qt::Key_Right, Qt::Key_Home}, {"|ab\ncd", 0}},
    };
    for (const auto &row : rows) {
        auto session = sessionAt(row.start);
        press(*session, row.keys);
        EXPECT_EQ(placeOf(*session), row.end) << row.start;
        // The status bar hears of every move into virtual space.
        if (row.end.virtualColumns > 0) {
            EXPECT_GT(session->caretUpdates, 0) << row.start;
        }
    }

    // Without virtual space the arrows are the text view's.
    auto session = sessionAt("ab|\ncd", false);
    press(*session, {Qt::Key_Right});
    EXPECT_EQ(placeOf(*session), (Place{"ab\n|cd", 0}));
    session = sessionAt("0123456789|\nabcd\n0123456789abc", false);
    press(*session, {Qt::Key_Down, Qt::Key_Down});
    EXPECT_EQ(placeOf(*session).virtualColumns, 0);
}

TEST(CodeTextViewVirtualSpaceTest, TypingThereFillsTheGapInOneStep)
{
    const struct {
        const char *start;
        const char *typed;
        const char *end;
    } rows[] = {
        {"abcdef|\nab", "x", "abcdef\nab    x|"},
        {"abcdef|\n", "xy", "abcdef\n      xy|"},
        {"abcdef|\n\tx", "(", "abcdef\n\tx    (|)"},
        {"abcdef|\n", "(", "abcdef\n      (|)"},
    };
    for (const auto &row : rows) {
        auto session = sessionAt(row.start);
        const QString original = session->storage.string();
        QTest::keyClick(session->view, Qt::Key_Down);
        QTest::keyClicks(session->view, QString::fromUtf8(row.typed));
        EXPECT_EQ(placeOf(*session), (Place{QString::fromUtf8(row.end), 0})) << row.start;
        EXPECT_EQ(session->undoManager.undoActionName(), QStringLiteral("Typing"));
        session->view->undo();
        EXPECT_EQ(session->storage.string(), original) << row.start;
        EXPECT_FALSE(session->undoManager.canUndo()) << "one step from " << row.start;
    }
}

TEST(CodeTextViewVirtualSpaceTest, AClickPastTheEndPlacesTheCaretInWholeColumns)
{
    const struct {
        double widths;
        int columns;
    } rows[] = {{3.4, 3}, {3.6, 4}, {0.4, 0}, {12, 12}};
    for (const auto &row : rows) {
        auto session = sessionAt("|abc\nabcdefghijklmnopqrstuvwxyz");
        session->show();
        CodeTextView &view = *session->view;
        const QRectF end = view.caretRectForOffset(3);
        click(view, view.viewToViewport(QPointF(end.left() + row.widths * view.characterWidth(), end.center().y())));
        EXPECT_EQ(placeOf(*session), (Place{"abc|\nabcdefghijklmnopqrstuvwxyz", row.columns})) << row.widths;
        // Typing there writes at the drawn column.
        QTest::keyClicks(&view, QStringLiteral("x"));
        EXPECT_EQ(session->storage.string().indexOf(u'x'), 3 + row.columns) << row.widths;
    }
    // Clicking again at the line's end leaves virtual space.
    auto session = sessionAt("abc|");
    session->show();
    session->view->setVirtualColumns(4);
    click(*session->view, session->view->viewToViewport(session->view->caretRectForOffset(3).center()));
    EXPECT_EQ(placeOf(*session), (Place{"abc|", 0}));
}

} // namespace
