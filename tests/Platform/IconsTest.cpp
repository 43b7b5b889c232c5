/*
 * Checks that symbol names turn into icons that really draw something, both with the theme of the
 * running system and with theme lookup cut off. The plain tests walk the table of known symbols,
 * the bundled drawings and the mapping to theme names. The fixture swaps QIcon's process-wide
 * theme settings for ones that find nothing, so its test can only pass on the bundled drawings.
 */
#include "Platform/Icons.h"

#include "support/IsolatedTest.h"

#include <QFile>
#include <QPixmap>

namespace {

// Points the icon theme lookup at an empty folder for the test's length, so every icon has to
// come from the bundled drawings.
class IconsWithoutThemeTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The current settings are saved before any of them is changed; they are static in QIcon,
        // so without the restore in TearDown later tests in this process would find no theme
        // either.
        IsolatedTest::SetUp();
        m_themeName = QIcon::themeName();
        m_searchPaths = QIcon::themeSearchPaths();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        QIcon::setThemeSearchPaths({pathFor(QStringLiteral("no-icons"))});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("halvenor-test-no-theme"));
    }

    void TearDown() override
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setThemeName(m_themeName);
        IsolatedTest::TearDown();
    }

private:
    QString m_themeName;
    QStringList m_searchPaths;
    QStringList m_fallbackPaths;
};

TEST(IconsTest, EverySymbolInTheTableGivesAnIcon)
{
    const QStringList symbols = Icons::knownSymbols();
    // A lower bound keeps the loop from passing on an empty or badly shortened table.
    ASSERT_GE(symbols.size(), 25);
    for (const QString &symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        const QIcon icon = Icons::icon(symbol);
        EXPECT_FALSE(icon.isNull());
        // An icon can be non-null and still render nothing, so a pixmap is requested too.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    EXPECT_FALSE(Icons::applicationIcon().pixmap(64, 64).isNull()) << "the program's own icon";
}

TEST(IconsTest, EverySymbolHasABundledDrawing)
{
    for (const QString &symbol : Icons::knownSymbols()) {
        SCOPED_TRACE(symbol.toStdString());
        EXPECT_TRUE(QFile::exists(Icons::fallbackPath(symbol)));
        // The drawing is loaded straight from its path, so a theme icon cannot hide one that is
        // broken.
        const QIcon drawing(Icons::fallbackPath(symbol));
        EXPECT_FALSE(drawing.pixmap(32, 32).isNull());
    }
}

TEST(IconsTest, SymbolsMapToFreedesktopNames)
{
    EXPECT_EQ(Icons::themeName(QStringLiteral("folder")), QStringLiteral("folder"));
    EXPECT_EQ(Icons::themeName(QStringLiteral("magnifyingglass")), QStringLiteral("edit-find"));
    EXPECT_EQ(Icons::themeName(QStringLiteral("xmark")), QStringLiteral("window-close"));
    EXPECT_EQ(Icons::themeName(QStringLiteral("trash")), QStringLiteral("user-trash"));
    // An empty name means that the symbol has no counterpart in the theme.
    EXPECT_EQ(Icons::themeName(QStringLiteral("sparkles")), QString());
}

TEST(IconsTest, UnknownSymbolsGiveANullIcon)
{
    EXPECT_TRUE(Icons::icon(QStringLiteral("no.such.symbol")).isNull());
    // Asked a second time, so that whatever the first lookup left behind must not change the
    // answer.
    EXPECT_TRUE(Icons::icon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(Icons::icon(QString()).isNull());
    EXPECT_TRUE(Icons::themeName(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST_F(IconsWithoutThemeTest, TheBundledDrawingStandsInForAMissingThemeIcon)
{
    for (const QString &symbol : Icons::knownSymbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QIcon icon = Icons::icon(symbol);
        EXPECT_FALSE(icon.isNull());
        // QIcon reports a name for an icon taken from a theme, so an empty one shows where this
        // icon came from.
        EXPECT_TRUE(icon.name().isEmpty()) << "came from the theme as " << icon.name().toStdString();
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    EXPECT_FALSE(Icons::applicationIcon().pixmap(64, 64).isNull()) << "the program's own icon";
}

} // namespace
