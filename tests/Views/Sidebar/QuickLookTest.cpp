/*
 * Tests the file preview beside the folder tree: which keys it hands back to the tree, how it
 * follows the tree's selection, which controller may close it and what kind of view a file gets.
 * Two controllers compete for one shared panel, as those of two windows would. The fixture gives a
 * controller one callback that reads `shown` and another that appends to `keys`. A test then
 * either changes `shown` and calls refresh(), or sends the panel a key, and checks the panel and
 * `keys` afterwards.
 */
#include "Views/Sidebar/QuickLookContent.h"
#include "Views/Sidebar/QuickLookPanel.h"
#include "Views/Sidebar/QuickLookPreviewController.h"

#include "Core/Settings/AppSettings.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {

using Key = WindowFolders::FolderTreeKey;

class QuickLookTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    }
    void TearDown() override
    {
        // The controllers go first, while the panel they may still be showing exists. The panel is
        // shared by the whole process, so it is deleted here to keep one test's preview out of the
        // next; deleting null would do nothing.
        controller.reset();
        other.reset();
        delete QuickLookPanel::shared();
        IsolatedTest::TearDown();
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        return writeTestFile(pathFor(name), bytes);
    }

    QString writePicture(const QString &name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(pathFor(name)));
        return pathFor(name);
    }

    QString writePdf(const QString &name)
    {
        QPdfWriter pdf(pathFor(name));
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, pdf.width(), pdf.height()), Qt::black);
        // Ending the painter finishes the PDF, so the file is complete when the caller reads it.
        painter.end();
        return pathFor(name);
    }

    // Opens the preview of whatever `shown` names, recording the keys that come back.
    void open(QuickLookPreviewController &opener)
    {
        // The callback reads `shown` each time it is called instead of copying the path, which is
        // why a test can change `shown` and have refresh() pick it up. Since this is a toggle, a
        // second open() with the same controller closes the preview.
        opener.toggle([this] { return shown ? std::optional(QUrl::fromLocalFile(*shown)) : std::nullopt; },
                      [this](Key key) { keys.append(key); });
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    }

    // Sends the key straight to the panel, whatever has the keyboard focus. sendEvent() returns
    // after delivery, so `keys` and the panel can be checked at once. The result tells whether the
    // panel accepted the key.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(QuickLookPanel::shared(), &event);
        return event.isAccepted();
    }

    QWidget window;
    std::unique_ptr<QuickLookPreviewController> controller = std::make_unique<QuickLookPreviewController>();
    std::unique_ptr<QuickLookPreviewController> other = std::make_unique<QuickLookPreviewController>();
    // Stands in for the tree's selection; without a value, nothing can be previewed.
    std::optional<QString> shown;
    QList<Key> keys;
};

TEST_F(QuickLookTest, OnlyTheTreesKeysWithoutModifiersGoBackToTheTree)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Key> mapped;
    };
    // Keys from the number pad carry KeypadModifier, so that one has to count as no modifier: Down
    // with it still maps to Key::down, while Down with Shift maps to nothing.
    const QList<Case> cases{
        {Qt::Key_Up, Qt::NoModifier, Key::up},
        {Qt::Key_Down, Qt::KeypadModifier, Key::down},
        {Qt::Key_Left, Qt::NoModifier, Key::left},
        {Qt::Key_Right, Qt::NoModifier, Key::right},
        {Qt::Key_Return, Qt::NoModifier, Key::open},
        {Qt::Key_Enter, Qt::KeypadModifier, Key::open},
        {Qt::Key_Down, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Up, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Return, Qt::AltModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    for (const Case &test : cases) {
        const QKeyEvent event(QEvent::KeyPress, test.key, test.modifiers);
        EXPECT_EQ(QuickLookPreviewController::treeKey(event), test.mapped) << test.key << " " << int(test.modifiers);
    }
}

TEST_F(QuickLookTest, ThePreviewFollowsTheTreeAndPassesItsKeysBack)
{
    shown = write(QStringLiteral("one.txt"), "first\n");
    open(*controller);
    QuickLookPanel *panel = QuickLookPanel::shared();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(controller->isShowingOwnPreview());
    EXPECT_EQ(QuickLookPreviewController::showing(), controller.get());
    EXPECT_EQ(panel->shownPath(), shown);

    // Four keys are pressed but two come back: Down with Shift and the plain X have no tree key.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_X);
    EXPECT_EQ(keys, (QList<Key>{Key::down, Key::open}));

    // The tree's selection moved on: the preview follows, and hides on a folder or nothing.
    shown = write(QStringLiteral("two.txt"), "second\n");
    controller->refresh();
    EXPECT_EQ(panel->shownPath(), shown);
    auto *text = qobject_cast<QPlainTextEdit *>(panel->content());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("second\n"));
    shown.reset();
    controller->refresh();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(QuickLookTest, SpaceAndEscapeInThePreviewCloseItAndToggleClosesItToo)
{
    shown = write(QStringLiteral("one.txt"), "first\n");
    open(*controller);
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_FALSE(QuickLookPanel::shared()->isVisible());
    open(*controller);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(QuickLookPanel::shared()->isVisible());
    open(*controller);
    open(*controller);
    EXPECT_FALSE(QuickLookPanel::shared()->isVisible()) << "the same controller's toggle closes its preview";
}

TEST_F(QuickLookTest, AnotherWindowsControllerNeverClosesThisPreview)
{
    shown = write(QStringLiteral("one.txt"), "first\n");
    open(*controller);
    // While `other` does not own the panel, its close() and refresh() must leave the first
    // controller's preview alone.
    other->close();
    other->refresh();
    EXPECT_TRUE(controller->isShowingOwnPreview());

    // The other one takes the panel over; now the first leaves it alone.
    open(*other);
    EXPECT_TRUE(other->isShowingOwnPreview());
    controller->close();
    EXPECT_TRUE(QuickLookPanel::shared()->isVisible());
    EXPECT_TRUE(press(Qt::Key_Up));
    other.reset();
    EXPECT_FALSE(QuickLookPanel::shared()->isVisible()) << "a controller that goes takes its preview along";
}

TEST_F(QuickLookTest, EachKindOfFileGetsItsOwnView)
{
    const QString text = write(QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    const QString picture = writePicture(QStringLiteral("picture.png"));
    const QString pdf = writePdf(QStringLiteral("paper.pdf"));
    // The length is given because the first byte is zero; without it the array would end there and
    // the file would be empty.
    const QString binary = write(QStringLiteral("blob.bin"), QByteArray("\x00\x01\x02\x03\xff\xfe", 6));
    EXPECT_EQ(QuickLookContent::kindOf(text), QuickLookContent::Kind::text);
    EXPECT_EQ(QuickLookContent::kindOf(picture), QuickLookContent::Kind::image);
    EXPECT_EQ(QuickLookContent::kindOf(pdf), QuickLookContent::Kind::pdf);
    EXPECT_EQ(QuickLookContent::kindOf(binary), QuickLookContent::Kind::info);
    // This path was never written: a missing file falls back to the info view despite its .txt
    // ending.
    EXPECT_EQ(QuickLookContent::kindOf(pathFor(QStringLiteral("gone.txt"))), QuickLookContent::Kind::info);

    const auto page = QuickLookContent::firstPdfPage(pdf, 200);
    ASSERT_TRUE(page.has_value()) << page.error().toStdString();
    EXPECT_EQ(page->width(), 200);
    // writePdf() fills the whole page with black, so a black centre shows that the page was really
    // drawn; a blank one would be white.
    EXPECT_EQ(QColor(page->pixel(page->width() / 2, page->height() / 2)), QColor(Qt::black)) << "the page's own drawing";
    EXPECT_FALSE(QuickLookContent::firstPdfPage(text, 200).has_value());
}

} // namespace
