#include "Views/Terminal/TerminalElidedLabel.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// A path cut in the middle keeps its last name whole while that fits, cutting the folders
// before it in their middle; only when the name alone is too wide is it cut, at its end.
TEST(TerminalElidedLabelTest, PathsKeepTheirLastNameWhileItFits)
{
    const QFontMetrics metrics(QApplication::font());
    const auto width = [&](const QString &text) { return metrics.horizontalAdvance(text); };
    const QString path = QStringLiteral("~/projects/halvenor/src/Views/Terminal");
    const QString ellipsis(QChar(0x2026));
    // What must show: the whole text, the last name after some of the folders, or part of the name.
    enum class Shows { whole, keepsName, cutsName };
    const struct {
        int width;
        Shows shows;
    } rows[] = {
        {width(path), Shows::whole},
        {width(path) - 1, Shows::keepsName},
        {width(QStringLiteral("~/pr/Terminal")) + width(ellipsis), Shows::keepsName},
        {width(QStringLiteral("/Terminal")) + width(ellipsis), Shows::keepsName},
        {width(QStringLiteral("Termi")) + width(ellipsis), Shows::cutsName},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.width);
        const QString shown = TerminalElidedLabel::elided(path, Qt::ElideMiddle, metrics, row.width);
        EXPECT_LE(width(shown), row.width) << shown.toStdString();
        switch (row.shows) {
        case Shows::whole:
            EXPECT_EQ(shown, path);
            break;
        case Shows::keepsName:
            EXPECT_TRUE(shown.endsWith(QStringLiteral("/Terminal"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
            break;
        case Shows::cutsName:
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Te"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
            break;
        }
    }
    // Where the folder part has room, it keeps both its ends: the home folder and the parent.
    const QString roomy = TerminalElidedLabel::elided(path, Qt::ElideMiddle, metrics, width(path) * 3 / 4);
    EXPECT_TRUE(roomy.startsWith(QStringLiteral("~/"))) << roomy.toStdString();
    EXPECT_TRUE(roomy.endsWith(QStringLiteral("Views/Terminal"))) << roomy.toStdString();
    // Other texts cut as asked.
    EXPECT_EQ(TerminalElidedLabel::elided(QStringLiteral("htop"), Qt::ElideMiddle, metrics, width(QStringLiteral("htop"))),
              QStringLiteral("htop"));
    EXPECT_EQ(TerminalElidedLabel::elided(path, Qt::ElideLeft, metrics, width(path) / 2),
              metrics.elidedText(path, Qt::ElideLeft, width(path) / 2));
}

} // namespace
