/*
 * Checks that the notice strip follows its PluginLoadNotice: hidden while there are no lines,
 * shown as plain text when some are said, and hidden again once dismissed.
 */
#include "Core/Plugins/PluginLoadNotice.h"
#include "Views/Plugins/PluginLoadNoticeView.h"
#include "Views/Terminal/TerminalHeaderButton.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The strip shows each line as it stands, markup and all, and × takes it away.
TEST(PluginLoadNoticeViewTest, ShowsEveryLineAsPlainTextUntilDismissed)
{
    PluginLoadNotice notice;
    QWidget window;
    // The window owns the view. It is declared after the notice, so the view is destroyed before
    // the notice it was given.
    auto *view = new PluginLoadNoticeView(notice, &window);
    window.show();
    EXPECT_TRUE(view->isHidden()) << "nothing to say";

    const QStringList lines{PluginLoadNotice::line(u"<b>Bold</b>"_qs, u"Error: boom (line 1)"_qs),
                            PluginLoadNotice::line(u"future"_qs, u"This plugin needs plugin API 13; this version of Halvenor speaks 12."_qs)};
    notice.say(lines);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->textLabel()->text(), lines.join(u'\n'));
    EXPECT_EQ(view->textLabel()->textFormat(), Qt::PlainText);

    auto *dismiss = view->findChild<TerminalHeaderButton *>(u"pluginLoadNoticeDismiss"_qs);
    ASSERT_NE(dismiss, nullptr);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    // Dismissing empties the notice itself, besides hiding the strip.
    EXPECT_TRUE(notice.lines().isEmpty());
    EXPECT_TRUE(view->isHidden());

    notice.say({});
    EXPECT_TRUE(view->isHidden()) << "a load where everything loaded says nothing";
}

} // namespace
