/*
 * Checks how PreviewText::attributed turns preview spans into a QTextDocument. Each test builds
 * spans, converts them with one shared style, and then inspects the result either as fragments,
 * each a run of text in one character format, or as the whole document's text and blocks. The
 * cases cover fonts, colours and links, the bold argument and ordinary colour, text that looks
 * like markup, and line breaks.
 */
#include "Core/Preview/PreviewText.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <vector>

namespace {

// The sizes and links expected below derive from these values: a body of 14 points, and a base
// directory without a trailing slash that relative links still resolve inside.
PreviewStyle attributedTextStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    style.bodySize = 14;
    style.baseUrl = QUrl::fromLocalFile(QStringLiteral("/notes"));
    return style;
}

// Fragments come in reading order. They point into the document, so it must outlive the returned
// list. Neighbouring text in the same format forms one fragment, so a count matches the spans only
// where adjacent spans look different.
std::vector<QTextFragment> fragmentsOf(const QTextDocument &document)
{
    std::vector<QTextFragment> fragments;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragments.push_back(it.fragment());
    return fragments;
}

// Starts from a plain span, so that a case names just the properties it changes.
PreviewSpan spanWith(QString text, auto &&change)
{
    PreviewSpan span = PreviewSpan::plain(std::move(text));
    change(span);
    return span;
}

} // namespace

TEST(PreviewAttributedTextTest, RunsTakeTheirSpansStyles)
{
    const PreviewStyle style = attributedTextStyle();
    QFont body;
    body.setPointSizeF(14);
    const auto document = PreviewText::attributed(
        {PreviewSpan::plain(QStringLiteral("plain ")),
         spanWith(QStringLiteral("boldcode"), [](PreviewSpan &s) { s.isBold = s.isCode = true; }),
         spanWith(QStringLiteral("slant"), [](PreviewSpan &s) { s.isItalic = true; }),
         spanWith(QStringLiteral("gone"), [](PreviewSpan &s) { s.isStruckThrough = true; }),
         spanWith(QStringLiteral("link"), [](PreviewSpan &s) { s.link = QStringLiteral("docs/a.md#intro"); }),
         spanWith(QStringLiteral("nolink"), [](PreviewSpan &s) { s.link = QStringLiteral("#top"); })},
        style, body, false);
    const auto fragments = fragmentsOf(*document);
    // No two neighbouring spans share a format, so the six spans stay six fragments; the fixed
    // indexes below depend on it.
    ASSERT_EQ(fragments.size(), 6u);

    const QTextCharFormat plain = fragments[0].charFormat();
    EXPECT_EQ(plain.foreground().color(), style.theme.foreground);
    EXPECT_EQ(plain.font().pointSizeF(), 14);
    EXPECT_FALSE(plain.isAnchor());

    const QTextCharFormat code = fragments[1].charFormat();
    EXPECT_TRUE(QFontInfo(code.font()).fixedPitch());
    // Code is set one point below the body: 13 for a body of 14.
    EXPECT_EQ(code.font().pointSizeF(), 13);
    EXPECT_EQ(code.font().weight(), QFont::Bold);
    EXPECT_EQ(code.background().color(), style.color(PreviewInk::named(PreviewInk::Kind::surface)));

    EXPECT_TRUE(fragments[2].charFormat().font().italic());
    EXPECT_TRUE(fragments[3].charFormat().font().strikeOut());

    const QTextCharFormat link = fragments[4].charFormat();
    EXPECT_TRUE(link.isAnchor());
    // The relative path resolves to /notes/docs/a.md, and the "#intro" part is left out of the
    // address.
    EXPECT_EQ(QUrl(link.anchorHref()), QUrl::fromLocalFile(QStringLiteral("/notes/docs/a.md")));
    EXPECT_EQ(link.foreground().color(), style.color(PreviewInk::named(PreviewInk::Kind::accent)));
    EXPECT_TRUE(link.font().underline());

    // A link that is only a fragment, "#top", has no file to open, so its text stays plain: no
    // anchor, no underline, the ordinary colour.
    const QTextCharFormat unresolved = fragments[5].charFormat();
    EXPECT_FALSE(unresolved.isAnchor());
    EXPECT_FALSE(unresolved.font().underline());
    EXPECT_EQ(unresolved.foreground().color(), style.theme.foreground);
}

TEST(PreviewAttributedTextTest, BoldArgumentAndOrdinaryColourApplyToEveryRun)
{
    const PreviewStyle style = attributedTextStyle();
    const QColor quoted = style.color(PreviewInk::named(PreviewInk::Kind::secondary));
    // The span has no bold flag of its own, so the weight checked below can come only from the
    // `true` argument. The last argument replaces the theme's foreground for ordinary text.
    const auto document = PreviewText::attributed(
        {PreviewSpan::plain(QStringLiteral("a")),
         spanWith(QStringLiteral("b"), [](PreviewSpan &s) { s.link = QStringLiteral("https://example.com"); })},
        style, QFont(), true, quoted);
    const auto fragments = fragmentsOf(*document);
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0].charFormat().font().weight(), QFont::Bold);
    EXPECT_EQ(fragments[0].charFormat().foreground().color(), quoted);
    EXPECT_EQ(fragments[1].charFormat().font().weight(), QFont::Bold);
    // A link keeps the accent colour inside dimmed text.
    EXPECT_EQ(fragments[1].charFormat().foreground().color(), style.color(PreviewInk::named(PreviewInk::Kind::accent)));
}

TEST(PreviewAttributedTextTest, SpanTextIsNeverMarkup)
{
    const QString markup = QStringLiteral("<img src=\"x.png\"> <b>not bold</b> &amp;");
    const auto document = PreviewText::attributed({PreviewSpan::plain(markup)}, attributedTextStyle(), QFont(), false);
    // Tags and the "&amp;" entity must come back character for character. Were the text parsed as
    // HTML, the tags would vanish and the entity would shrink to "&".
    EXPECT_EQ(document->toPlainText(), markup);
    for (const QTextFragment &fragment : fragmentsOf(*document))
        EXPECT_FALSE(fragment.charFormat().isImageFormat());
}

TEST(PreviewAttributedTextTest, LineBreaksStayInsideOneParagraph)
{
    const auto document = PreviewText::attributed({PreviewSpan::plain(QStringLiteral("one\ntwo"))},
                                                  attributedTextStyle(), QFont(), false);
    // A newline taken as a paragraph break would give two blocks here, and with them paragraph
    // spacing inside one preview paragraph.
    EXPECT_EQ(document->blockCount(), 1);
}
