// Every kind of preview block in a light and a dark theme, saved in the build folder's
// screenshots/ for a person to look at.

#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewCodeBlockView.h"
#include "Views/Preview/PreviewFigureView.h"
#include "Views/Preview/PreviewTableView.h"

#include "PreviewSamples.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Renders the widget and its children into an image and writes it as a PNG. The folder is relative
// to the test binary, not to the working directory. Failures are recorded with EXPECT, so the
// image is returned even when it could not be saved.
QImage savePreviewShot(QWidget &widget, const QString &name)
{
    const QImage image = widget.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // mkpath also succeeds when the folder already exists, so repeated runs and several shots can
    // share it.
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral(".png")));
    return image;
}

// A page in the theme's background, as the panes that show these views paint it.
std::unique_ptr<QWidget> previewPage(const Theme &theme)
{
    auto page = std::make_unique<QWidget>();
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::WindowText, theme.foreground);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    // Giving the layout its parent installs it on the page and hands over ownership; callers rely
    // on finding it through page->layout().
    new QVBoxLayout(page.get());
    return page;
}

} // namespace

TEST(PreviewScreenshotTest, FigureInLightAndDarkThemes)
{
    for (const Theme &theme : {Theme::defaultLight(), Theme::defaultDark()}) {
        auto page = previewPage(theme);
        // The layout reparents the view to the page, so it is freed with the page at the end of
        // each pass.
        page->layout()->addWidget(new PreviewFigureView(PreviewSamples::figure(), PreviewSamples::style(theme), false));
        page->resize(460, 240);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        const QImage image =
            savePreviewShot(*page, QStringLiteral("preview-figure-%1").arg(theme.isDark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull());
    }
}

TEST(PreviewScreenshotTest, EveryKindOfBlockInLightAndDarkThemes)
{
    for (const Theme &theme : {Theme::defaultLight(), Theme::defaultDark()}) {
        auto page = previewPage(theme);
        // Valid because previewPage installs exactly this layout type; addStretch is not available
        // through QLayout.
        auto *column = static_cast<QVBoxLayout *>(page->layout());
        column->setSpacing(12);
        for (const PreviewNode &node : PreviewSamples::everyKind())
            column->addWidget(new PreviewBlockView(node, PreviewSamples::style(theme)));
        column->addStretch();
        // heightForWidth gives -1 when no height depends on the width, hence the fallback.
        page->resize(520, page->heightForWidth(520) > 0 ? page->heightForWidth(520) : 1100);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // The copy buttons show while the pointer is over their block.
        for (auto *code : page->findChildren<PreviewCodeBlockView *>()) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            // sendEvent delivers at once and does not take ownership, so an event on the stack
            // works and the hover state is set before the grab. findChildren searches recursively,
            // which also reaches the code block inside the quote.
            QApplication::sendEvent(code, &enter);
        }
        for (auto *table : page->findChildren<PreviewTableView *>()) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(table, &enter);
        }
        const QImage image =
            savePreviewShot(*page, QStringLiteral("preview-blocks-%1").arg(theme.isDark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull());
    }
}
