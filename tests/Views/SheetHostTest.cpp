/*
 * Checks a host that puts a modal sheet on the active window, has its content built by a callback
 * and hands that callback a dismiss function. The tests go through the local present, which keeps
 * the sheet, the dismiss function and a build count, and then look at openPanels as well. Windows
 * are shown and activated first, because the sheet takes the active one as its parent.
 */
#include "Views/SheetHost.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

struct ShownSheet {
    // Turns null by itself when the dialog is deleted, which the test waits for after dismissing.
    QPointer<QDialog> sheet;
    SheetHost::Dismiss dismiss;
    int built = 0;
};

ShownSheet present(QSize size)
{
    ShownSheet shown;
    // The callback writes to the local through a reference, so it has to run before this function
    // returns.
    shown.sheet = SheetHost::present(size, [&shown](const SheetHost::Dismiss &dismiss) {
        ++shown.built;
        shown.dismiss = dismiss;
        return new QLabel(QStringLiteral("sheet"));
    });
    return shown;
}

TEST(SheetHostTest, WithoutAWindowNothingIsBuiltOrShown)
{
    QMainWindow hidden;
    const ShownSheet shown = present({320, 160});
    EXPECT_EQ(shown.sheet, nullptr);
    EXPECT_EQ(shown.built, 0);
    EXPECT_TRUE(SheetHost::openPanels().isEmpty());

    hidden.show();
    hidden.showMinimized();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(present({320, 160}).sheet, nullptr) << "a minimised window takes no sheet";
}

TEST(SheetHostTest, TheSheetAttachesToTheActiveWindowAndLivesUntilDismissed)
{
    QMainWindow first;
    QMainWindow second;
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QApplication::setActiveWindow(&second);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));

    ShownSheet shown = present({320, 160});
    ASSERT_NE(shown.sheet, nullptr);
    EXPECT_EQ(shown.sheet->parentWidget(), &second);
    EXPECT_EQ(shown.sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(shown.sheet->isVisible());
    EXPECT_EQ(shown.sheet->size(), QSize(320, 160));
    EXPECT_EQ(SheetHost::openPanels(), QList<QDialog *>{shown.sheet.data()});

    // The user closes it only through the view's own buttons: Escape is the view's to take.
    QTest::keyClick(shown.sheet, Qt::Key_Escape);
    EXPECT_TRUE(shown.sheet->isVisible());

    shown.dismiss();
    EXPECT_FALSE(shown.sheet && shown.sheet->isVisible());
    EXPECT_TRUE(SheetHost::openPanels().isEmpty());
    // Dismissing may be repeated, whether the dialog still awaits deletion or, as further down, is
    // already gone.
    shown.dismiss();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.sheet.isNull(); }, 5000));
    shown.dismiss();
    EXPECT_TRUE(SheetHost::openPanels().isEmpty());
}

TEST(SheetHostTest, AnOpenSheetDoesNotHoldUpTheProgramsEnd)
{
    QMainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const ShownSheet shown = present({320, 160});
    ASSERT_NE(shown.sheet, nullptr);
    // Escape leaves a sheet open, but a close of the whole program must take both the sheet and
    // its window.
    QApplication::closeAllWindows();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(SheetHost::openPanels().isEmpty());
}

} // namespace
