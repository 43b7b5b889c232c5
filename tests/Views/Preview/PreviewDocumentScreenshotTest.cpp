// A preview document with every kind of block, written as one rich text, in a light and a dark
// theme, saved in the build folder's screenshots/ for a person to look at.

#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewTextView.h"
#include "Views/Preview/PreviewTextViewCopyButton.h"
#include "support/EventWaits.h"

#include "PreviewSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(PreviewDocumentScreenshotTest, EveryKindOfBlockInLightAndDark)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Theme &theme : {Theme::defaultLight(), Theme::defaultDark()}) {
        PreviewDocumentView view;
        view.resize(760, 1500);
        view.show();
        view.present(PreviewSamples::everyKind(), PreviewSamples::style(theme));
        ASSERT_TRUE(EventWaits::drainPostedEvents(5));
        PreviewTextView *text = view.textView();
        ASSERT_FALSE(text->rendering().copyRegions.isEmpty());
        // The pointer over the first code block or table shows its copy button.
        const QPointF over = text->placement(0)->button.center() - QPointF(40, 0);
        QMouseEvent move(QEvent::MouseMove, over, text->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(text->viewport(), &move);
        EXPECT_TRUE(text->copyButton()->isVisible());
        ASSERT_TRUE(EventWaits::drainPostedEvents(5));
        const QImage image = view.grab().toImage();
        // The page is the theme's background.
        EXPECT_EQ(image.pixelColor(3, 3), theme.background);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/preview-document-") + (theme.isDark ? u"dark" : u"light")
                               + QStringLiteral(".png")));
    }
}

} // namespace
