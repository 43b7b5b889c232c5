#include "Views/Plugins/PluginMenuTitle.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Titles from plug-ins are shown as written: no mnemonic, no shortcut column, one line, and no
// wider than a menu should be.
TEST(PluginMenuTitleTest, TitlesAreShownAsWrittenOnOneLine)
{
    const QString astral = QStringLiteral("\U0001F600");
    const struct {
        QString given;
        QString shown;
    } rows[] = {
        {QStringLiteral("Upper"), QStringLiteral("Upper")},
        {QStringLiteral("&Save && Run"), QStringLiteral("&&Save &&&& Run")},
        {QStringLiteral("two\nlines\r\u2028and\u2029more"), QStringLiteral("two lines  and more")},
        {QStringLiteral("Run\tCtrl+R"), QStringLiteral("Run Ctrl+R")},
        {QString(PluginMenuTitle::longest, u'x'), QString(PluginMenuTitle::longest, u'x')},
        {QString(10'000, u'&'), QString(PluginMenuTitle::longest - 1, u'&').replace(u'&', QStringLiteral("&&")) + u'…'},
        {QString(PluginMenuTitle::longest - 2, u'x') + astral + QStringLiteral("tail"),
         QString(PluginMenuTitle::longest - 2, u'x') + u'…'},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PluginMenuTitle::display(row.given), row.shown) << row.given.left(20).toStdString();
}

// Qt reads what is left: a shown title takes no mnemonic and keeps every "&" it was given.
TEST(PluginMenuTitleTest, AShownTitleTakesNoMnemonic)
{
    QMenu menu;
    QAction *action = menu.addAction(PluginMenuTitle::display(QStringLiteral("&Tidy & Sort")));
    EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
    EXPECT_EQ(action->iconText(), QStringLiteral("&Tidy & Sort"));
}

} // namespace
