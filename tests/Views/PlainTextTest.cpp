/*
 * Checks that names holding markup or ampersands come out unchanged once a rich-text tooltip or a
 * menu title has interpreted them.
 */
#include "Views/PlainText.h"

#include <QAction>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

TEST(PlainTextTest, NamesShowAsTheyStand)
{
    const QString names[] = {QStringLiteral("<b>bold.txt"), QStringLiteral("a & b <i>.md"),
                             QStringLiteral("/home/x/&amp; notes.txt"), QStringLiteral("plain.txt")};
    for (const QString &name : names) {
        QTextDocument tip;
        tip.setHtml(PlainText::toolTip(name));
        EXPECT_EQ(tip.toPlainText(), name);

        QAction item(PlainText::menuTitle(name));
        // What a menu shows: "&&" is one "&", a single "&" marks the next letter.
        QString shown = item.text();
        // Pairs become a control character first, so any "&" left over is a lone shortcut marker;
        // afterwards each pair turns back into one "&".
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        EXPECT_FALSE(shown.contains(u'&')) << name.toStdString();
        EXPECT_EQ(shown.replace(u'\x01', u'&'), name);
    }
}

} // namespace
