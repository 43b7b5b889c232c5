/*
 * Checks the colours that a preview style derives from its theme. Each test puts a theme into a
 * style, asks the style for colours and compares them with values worked out from the theme's own
 * fields. Plain inks are checked against each theme in Theme::all(), and token inks also against a
 * theme without token colours. The last test covers the inset colour, which is already blended
 * with the page and so has to be opaque.
 */
#include "Core/Preview/PreviewStyle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

PreviewStyle styleWithTheme(const Theme &theme)
{
    PreviewStyle style;
    style.theme = theme;
    return style;
}

// The colour is taken by value, so the theme's own colour stays unchanged.
QColor withAlphaF(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// Both colours are converted to RGB first, so the form in which they were specified does not
// matter. The tolerance is finer than one 8-bit step, about 0.0039: an alpha of 0.66 rounded to
// 168/255 is off by about 0.0012 and would fail.
void expectSameColour(const QColor &actual, const QColor &expected, const char *what)
{
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    EXPECT_NEAR(a.redF(), e.redF(), 1e-3) << what;
    EXPECT_NEAR(a.greenF(), e.greenF(), 1e-3) << what;
    EXPECT_NEAR(a.blueF(), e.blueF(), 1e-3) << what;
    EXPECT_NEAR(a.alphaF(), e.alphaF(), 1e-3) << what;
}

} // namespace

TEST(PreviewStyleColourTest, InkTableInLightAndDarkThemes)
{
    using Kind = PreviewInk::Kind;
    for (const Theme &theme : Theme::all()) {
        const PreviewStyle style = styleWithTheme(theme);
        const QColor fg = theme.foreground;
        struct Row {
            PreviewInk ink;
            QColor expected;
            const char *what;
        };
        // Secondary and border are the foreground at reduced alpha, while surface is a thin veil
        // of white on dark themes and of black on light ones. The four token lookups use at, so
        // each theme listed must define those tokens.
        const std::vector<Row> rows = {
            {PreviewInk::fromRgb(0x1A2B3C), QColor(26, 43, 60), "rgb"},
            {PreviewInk::named(Kind::none), QColor(0, 0, 0, 0), "none"},
            {PreviewInk::named(Kind::foreground), fg, "foreground"},
            {PreviewInk::named(Kind::secondary), withAlphaF(fg, 0.66f), "secondary"},
            {PreviewInk::named(Kind::surface),
             theme.isDark ? withAlphaF(Qt::white, 0.06f) : withAlphaF(Qt::black, 0.045f), "surface"},
            {PreviewInk::named(Kind::background), theme.background, "background"},
            {PreviewInk::named(Kind::border), withAlphaF(fg, 0.22f), "border"},
            {PreviewInk::named(Kind::accent), theme.tokens.at(TokenKind::keyword), "accent"},
            {PreviewInk::named(Kind::positive), theme.tokens.at(TokenKind::string), "positive"},
            {PreviewInk::named(Kind::negative), theme.tokens.at(TokenKind::number), "negative"},
            {PreviewInk::named(Kind::warning), theme.tokens.at(TokenKind::comment), "warning"},
        };
        for (const Row &row : rows)
            expectSameColour(style.color(row.ink), row.expected, row.what);
    }
}

TEST(PreviewStyleColourTest, MissingTokenColoursFallBackToForeground)
{
    Theme theme = Theme::defaultDark();
    theme.tokens.clear();
    const PreviewStyle style = styleWithTheme(theme);
    using Kind = PreviewInk::Kind;
    // These are the four inks that take their colour from a token, so they are the ones affected
    // by the cleared table.
    for (const Kind kind : {Kind::accent, Kind::positive, Kind::negative, Kind::warning})
        expectSameColour(style.color(PreviewInk::named(kind)), theme.foreground, "token ink");
}

TEST(PreviewStyleColourTest, InsetOverPageBlendsThePageTowardWhiteOrBlack)
{
    Theme dark = Theme::defaultDark();
    // Both themes get the same page colour, so the results differ only in the veil. Its zero green
    // channel shows the added white by itself: 0 * 0.94 + 0.06 = 0.06.
    dark.background = QColor(100, 0, 200);
    Theme light = Theme::defaultLight();
    light.background = QColor(100, 0, 200);
    const auto channels = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    expectSameColour(styleWithTheme(dark).insetOverPage(),
                     channels(100 / 255.0 * 0.94 + 0.06, 0.06, 200 / 255.0 * 0.94 + 0.06), "dark");
    // Black at 4.5 percent adds nothing and only scales each channel by 0.955, so green stays at
    // 0.
    expectSameColour(styleWithTheme(light).insetOverPage(),
                     channels(100 / 255.0 * 0.955, 0, 200 / 255.0 * 0.955), "light");
    EXPECT_EQ(styleWithTheme(dark).insetOverPage().alpha(), 255);
}
