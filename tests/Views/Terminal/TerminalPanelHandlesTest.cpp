/*
 * Checks the controls around the terminal panel: the two handles that resize the panel and its
 * list, the header buttons and the drawings they use. The handle tests put a stored size into the
 * window's chrome, send real mouse events to a handle and read the result back from both the
 * chrome and the saved settings. The clamping rules are also checked alone, through static
 * functions that need no window. The full-height button is driven both by clicks and by changes to
 * the chrome, since it has to follow either.
 */
#include "Views/Terminal/TerminalFullHeightButton.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "Views/Terminal/TerminalListResizeHandle.h"
#include "Views/Terminal/TerminalResizeHandle.h"

#include "Core/Terminals/TerminalWindowFixture.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/Icons.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Drags `handle` as the pointer would: pressed at `from`, moved by each of `steps` (screen
// pixels from `from`), released only when `release` is set.
void dragTerminalHandle(QWidget &handle, QPointF from, const QList<QPointF> &steps, bool release = true)
{
    // The position is given both in screen and in handle coordinates, mapped anew for each event.
    // A release reports no button as held, because the buttons of a mouse event are those still
    // down after it.
    const auto sendMouse = [&handle](QEvent::Type type, QPointF global) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, handle.mapFromGlobal(global), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&handle, &event);
    };
    sendMouse(QEvent::MouseButtonPress, from);
    QPointF last = from;
    // Each step is measured from the press, not from the step before: up 40, then up 100 ends 100
    // above the start, not 140.
    for (const QPointF &step : steps) {
        last = from + step;
        sendMouse(QEvent::MouseMove, last);
    }
    if (release)
        sendMouse(QEvent::MouseButtonRelease, last);
}

// Pointer travel upwards by `up` points (negative: downwards).
QPointF upBy(double up) { return {0, -up}; }
// Pointer travel to the right; a negative value goes left, which widens the list in the tests
// below.
QPointF rightBy(double right) { return {right, 0}; }

class TerminalPanelHandlesTest : public TerminalWindowTest {
protected:
    WindowChrome &chrome() const { return workspace->chrome(); }
    // Reads the settings store directly, past the chrome, to show that a value was really written.
    // The chrome's suffix completes the key.
    double saved(const QString &key) const
    {
        return UserDefaults::standard().doubleForKey(key + chrome().suffix());
    }
};

// The height stays within 80 to 1200, and a usable available height lowers the top to 160 less
// than it: 2000 in 1000 gives 840. The lower bound wins when the two clash, so 2000 in 200 gives
// 80, not 40. An available height that is zero, negative or NaN sets no limit of its own, and a
// NaN height counts as the smallest.
TEST(TerminalResizeHandleClampTest, HeightClampTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double height;
        double available;
        double clamped;
    } rows[] = {
        {220, 0, 220},     {2000, 0, 1200},   {50, 0, 80},       {2000, 1000, 840}, {2000, 200, 80},
        {320, 500, 320},   {400, 500, 340},   {220, -3, 220},    {nan, 0, 80},      {nan, 1000, 80},
        {-5, 0, 80},       {1e9, 0, 1200},    {1e9, 500, 340},   {infinity, 0, 1200}, {-infinity, 0, 80},
        {500, nan, 500},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TerminalResizeHandle::clampedHeight(row.height, row.available), row.clamped)
            << row.height << " in " << row.available;
}

TEST_F(TerminalPanelHandlesTest, DraggingTheTopEdgeResizesThePanelAndSavesAtOnce)
{
    double available = 0;
    TerminalResizeHandle handle(*workspace, [&] { return available; });
    // Asks for more height than the handle may have; the next check shows that its thickness stays
    // fixed.
    handle.resize(600, 20);
    EXPECT_EQ(handle.height(), TerminalResizeHandle::thickness);
    EXPECT_EQ(handle.cursor().shape(), Qt::SplitVCursor);

    // A drag starts from the clamped height, not the stored one: 2000 dragged down by 10 gives
    // 1190, because it starts at 1200. With 200 available the only allowed height is 80, so 300
    // becomes 80 whichever way the pointer goes.
    const struct {
        double stored;
        double available;
        QList<QPointF> steps;
        QList<double> heights; // after each step
    } rows[] = {
        {220, 0, {upBy(100)}, {320}},
        {320, 0, {upBy(-300)}, {80}},
        {220, 0, {upBy(40), upBy(100), upBy(-50)}, {260, 320, 170}},
        {220, 500, {upBy(400)}, {340}},
        {300, 200, {upBy(100), upBy(-100)}, {80, 80}},
        {1100, 0, {upBy(500)}, {1200}},
        {2000, 0, {upBy(-10)}, {1190}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stored);
        chrome().setTerminalHeight(row.stored);
        available = row.available;
        QList<double> heights;
        QList<double> savedHeights;
        // Connected after the stored height is set, so only the drag is recorded. Reading the
        // settings inside the handler shows that the value is saved by the time the signal
        // arrives, before the button is released.
        const QMetaObject::Connection watching = QObject::connect(&chrome(), &WindowChrome::terminalHeightChanged, [&] {
            heights << chrome().terminalHeight();
            savedHeights << saved(QStringLiteral("terminalHeight"));
        });
        dragTerminalHandle(handle, {300, 500}, row.steps);
        // The handler writes to lists that belong to this pass of the loop, so it must be
        // disconnected before they go.
        QObject::disconnect(watching);
        EXPECT_EQ(chrome().terminalHeight(), row.heights.last());
        // last() needs an entry, so a row added to the table must change the height at least once.
        EXPECT_EQ(savedHeights.last(), row.heights.last()) << "saved with every step";
        // A step that leaves the height as it was changes nothing to report.
        heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
        // Reduces the expected heights to the changes that can be reported: {80, 80} becomes {80},
        // and a first step equal to the stored height is dropped.
        QList<double> expected = row.heights;
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        if (!expected.isEmpty() && expected.first() == row.stored)
            expected.removeFirst();
        EXPECT_EQ(heights, expected);
    }
}

TEST_F(TerminalPanelHandlesTest, ADragLeavesFullHeightAndStartsFromThePanelsOwnHeight)
{
    chrome().setShowTerminal(true);
    chrome().setTerminalHeight(2000);
    chrome().setTerminalMaximized(true);
    TerminalResizeHandle handle(*workspace, [] { return 700.0; });

    // Pressed and moved by nothing, without a release: even this movement ends full height, and
    // the stored 2000 becomes 700 - 160 = 540.
    dragTerminalHandle(handle, {100, 100}, {upBy(0)}, false);
    EXPECT_FALSE(chrome().terminalMaximized()) << "left at the first movement";
    EXPECT_EQ(UserDefaults::standard().boolForKey(QStringLiteral("terminalMaximized") + chrome().suffix()), false);
    EXPECT_FALSE(chrome().isFullHeight());
    EXPECT_TRUE(chrome().showTerminal());
    // The panel's own height with 700 points available, not the window's full height.
    EXPECT_EQ(chrome().terminalHeight(), 540);
    // The second drag starts from the 540 just stored, so 100 down gives 440.
    dragTerminalHandle(handle, {100, 100}, {upBy(-100)});
    EXPECT_EQ(chrome().terminalHeight(), 440);
}

TEST_F(TerminalPanelHandlesTest, StoredHeightsThatAreNoSizeClampWithoutBeingRewritten)
{
    for (const double stored : {std::numeric_limits<double>::quiet_NaN(), -5.0, 1e9}) {
        SCOPED_TRACE(stored);
        chrome().setTerminalHeight(stored);
        const double shown = TerminalResizeHandle::clampedHeight(chrome().terminalHeight(), 0);
        EXPECT_GE(shown, TerminalResizeHandle::minimumHeight);
        EXPECT_LE(shown, TerminalResizeHandle::maximumHeight);
        const double kept = chrome().terminalHeight();
        // NaN is not equal to itself, so that case needs its own test.
        EXPECT_TRUE(kept == stored || (std::isnan(kept) && std::isnan(stored))) << "only a drag writes the height";
    }
    // A drag from a stored NaN starts from the smallest height.
    chrome().setTerminalHeight(std::numeric_limits<double>::quiet_NaN());
    TerminalResizeHandle handle(*workspace, [] { return 0.0; });
    // NaN clamps to 80, and 30 up from there gives 110.
    dragTerminalHandle(handle, {0, 0}, {upBy(30)});
    EXPECT_EQ(chrome().terminalHeight(), 110);
}

// Travel to the right is taken off the width, and only the result is clamped to 120 to 420. The
// start is not clamped first, unlike the panel's height: 500 moved by 100 gives 400, not 320.
TEST(TerminalListResizeHandleWidthTest, ListWidthTable)
{
    const struct {
        double start;
        double travel;
        double width;
    } rows[] = {
        {170, -100, 270}, {170, 100, 120}, {170, -400, 420}, {500, 0, 420},
        {500, 10, 420},   {500, 100, 400}, {std::numeric_limits<double>::quiet_NaN(), 0, 120},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TerminalListResizeHandle::widthAfterDrag(row.start, row.travel), row.width)
            << row.start << " " << row.travel;
}

TEST_F(TerminalPanelHandlesTest, DraggingTheListsEdgeResizesTheListFromItsStoredWidth)
{
    TerminalListResizeHandle handle(*workspace);
    handle.resize(20, 300);
    EXPECT_EQ(handle.width(), TerminalListResizeHandle::thickness);
    EXPECT_EQ(handle.cursor().shape(), Qt::SplitHCursor);

    // With several steps the last one decides: 20 to the right of the press turns 170 into 150,
    // whatever came between. From 500, a drag of 60 still ends at 420, since 440 is too wide,
    // while 90 gives 410.
    const struct {
        double stored;
        QList<QPointF> steps;
        double width;
    } rows[] = {
        {170, {rightBy(-100)}, 270},
        {170, {rightBy(100)}, 120},
        {170, {rightBy(-400)}, 420},
        {170, {rightBy(-50), rightBy(-100), rightBy(20)}, 150},
        {500, {rightBy(-1)}, 420},
        {500, {rightBy(60)}, 420},
        {500, {rightBy(90)}, 410},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stored);
        chrome().setTerminalListWidth(row.stored);
        EXPECT_EQ(chrome().terminalListWidth(), row.stored) << "shown as stored";
        dragTerminalHandle(handle, {10, 150}, row.steps);
        EXPECT_EQ(chrome().terminalListWidth(), row.width);
        EXPECT_EQ(saved(QStringLiteral("terminalListWidth")), row.width);
    }
}

TEST(TerminalHeaderButtonTest, TheWholeBoxTakesClicksAndShowsItsHelp)
{
    int clicks = 0;
    TerminalHeaderButton button(QStringLiteral("trash"), QStringLiteral("End this shell"), false, [&] { ++clicks; });
    EXPECT_EQ(button.size(), QSize(20, 20));
    EXPECT_EQ(button.iconSize(), QSize(12, 12));
    EXPECT_TRUE(button.autoRaise());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.toolTip(), QStringLiteral("End this shell"));
    // The four corner pixels and the middle of the 20 by 20 box, so clicks beyond the 12 by 12
    // icon have to count as well.
    for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 19), QPoint(19, 19), QPoint(10, 10)})
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, corner);
    EXPECT_EQ(clicks, 5);

    EXPECT_EQ(button.tintColour(), button.palette().color(QPalette::PlaceholderText));
    button.setProminent(true);
    EXPECT_EQ(button.tintColour(), button.palette().color(QPalette::Highlight));
    button.setSymbol(QStringLiteral("plus"));
    button.setHelp(QStringLiteral("New terminal"));
    EXPECT_EQ(button.symbol(), QStringLiteral("plus"));
    EXPECT_EQ(button.help(), QStringLiteral("New terminal"));
    EXPECT_FALSE(button.icon().isNull());
}

// The button is checked after its own clicks and after changes made directly on the chrome,
// because its symbol, help and tint must match the window's state in both cases.
TEST_F(TerminalPanelHandlesTest, TheFullHeightButtonFollowsTheWindowAndTogglesIt)
{
    TerminalFullHeightButton button(*workspace);
    const auto expectShows = [&button](const char *symbol, const char *help, bool prominent) {
        EXPECT_EQ(button.symbol(), QString::fromUtf8(symbol));
        EXPECT_EQ(button.help(), QString::fromUtf8(help));
        EXPECT_EQ(button.isProminent(), prominent);
    };
    expectShows("arrow.up.left.and.arrow.down.right", "Fill the window with the terminal", false);

    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_TRUE(chrome().terminalMaximized());
    EXPECT_TRUE(chrome().showTerminal()) << "full height shows a hidden panel";
    expectShows("arrow.down.right.and.arrow.up.left", "Restore the panel to its previous height", true);

    // However the window leaves full height, the button follows.
    chrome().setTerminalMaximized(false);
    expectShows("arrow.up.left.and.arrow.down.right", "Fill the window with the terminal", false);
    chrome().setTerminalMaximized(true);
    // Full height was set from outside the button, so this click has to act on the window's
    // present state and leave it, not repeat the button's last action.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(chrome().terminalMaximized());
    expectShows("arrow.up.left.and.arrow.down.right", "Fill the window with the terminal", false);

    // A window that starts at full height shows it from the first.
    chrome().setTerminalMaximized(true);
    // Made while the window is already at full height, so no change arrives to correct it; it must
    // read the state when it is built.
    TerminalFullHeightButton later(*workspace);
    EXPECT_TRUE(later.isProminent());
    EXPECT_EQ(later.symbol(), QStringLiteral("arrow.down.right.and.arrow.up.left"));
}

// Both tests below go through this list, so a symbol added here is checked for a drawing and also
// appears in the screenshot.
const char *const terminalPanelSymbols[] = {
    "terminal",     "arrow.clockwise", "arrow.left.arrow.right", "folder",  "plus", "rectangle.split.2x1",
    "rectangle.split.1x2", "trash",    "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left",
    "chevron.down", "xmark",           "doc.text",               "sidebar.right", "sparkles",
};

TEST(TerminalPanelSymbolsTest, EverySymbolThePanelDrawsHasABundledDrawing)
{
    for (const char *symbol : terminalPanelSymbols) {
        SCOPED_TRACE(symbol);
        const QString name = QString::fromLatin1(symbol);
        EXPECT_TRUE(Icons::knownSymbols().contains(name));
        // Loads the bundled drawing by its path, so an icon from elsewhere cannot hide a missing
        // one; a file that cannot be drawn gives a null pixmap.
        EXPECT_FALSE(QIcon(Icons::fallbackPath(name)).pixmap(24, 24).isNull());
    }
}

// Every header symbol in both tints, saved in the build folder's screenshots/ for a person to
// look at.
TEST(TerminalPanelSymbolsTest, HeaderButtonsScreenshot)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    // The plain buttons come first, then the same symbols in the prominent tint. The layout makes
    // each button a child of the row, which deletes them.
    for (const bool prominent : {false, true})
        for (const char *symbol : terminalPanelSymbols)
            layout->addWidget(new TerminalHeaderButton(QString::fromLatin1(symbol), QString(), prominent, {}));
    row.adjustSize();
    // grab() draws the row without showing it on screen; the image is enlarged three times to make
    // small details visible.
    const QImage shot = row.grab().toImage().scaled(row.size() * 3);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/terminal-header-buttons.png")));
}

} // namespace
