// The preview model's own rules: ink names, link targets, the heading scale, table columns and
// the mapping between source offsets and blocks.

#include "Core/Preview/PreviewAnchor.h"
#include "Core/Preview/PreviewInk.h"
#include "Core/Preview/PreviewStyle.h"
#include "Core/Preview/PreviewText.h"

#include "PreviewTestValues.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

using namespace PreviewTestValues;

// A name matches only in its exact lower-case spelling, while a colour needs a hash and exactly
// six hex digits, which may be of either case.
TEST(PreviewModelTest, InkNames)
{
    using Kind = PreviewInk::Kind;
    // The rows "# 1a2b3" and "#+1a2b3" have the right length, seven characters. They fail only if
    // each digit is checked, because a number parser that skips a blank or accepts a sign would
    // read both as 0x1a2b3.
    const std::vector<std::pair<const char *, std::optional<PreviewInk>>> rows = {
        {"none", PreviewInk::named(Kind::none)},
        {"foreground", PreviewInk::named(Kind::foreground)},
        {"secondary", PreviewInk::named(Kind::secondary)},
        {"surface", PreviewInk::named(Kind::surface)},
        {"background", PreviewInk::named(Kind::background)},
        {"border", PreviewInk::named(Kind::border)},
        {"accent", PreviewInk::named(Kind::accent)},
        {"positive", PreviewInk::named(Kind::positive)},
        {"negative", PreviewInk::named(Kind::negative)},
        {"warning", PreviewInk::named(Kind::warning)},
        {"#1A2b3C", PreviewInk::fromRgb(0x1A2B3C)},
        {"#000000", PreviewInk::fromRgb(0)},
        {"#ffFFff", PreviewInk::fromRgb(0xFFFFFF)},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"1a2b3c", std::nullopt},
        {"#1a2b3g", std::nullopt},
        {"# 1a2b3", std::nullopt},
        {"#+1a2b3", std::nullopt},
        {"Accent", std::nullopt},
        {"NONE", std::nullopt},
        {" none", std::nullopt},
        {"", std::nullopt},
        {"purple", std::nullopt},
    };
    for (const auto &[raw, expected] : rows)
        EXPECT_EQ(PreviewInk::fromRawValue(QString::fromUtf8(raw)), expected) << raw;
    // "none" is an ink that paints nothing, not a missing one.
    ASSERT_TRUE(PreviewInk::fromRawValue(u"none").has_value());
    // Black packs to 0, so an equality that looked at the number and ignored the kind could
    // mistake one ink for the other.
    EXPECT_NE(*PreviewInk::fromRawValue(u"none"), PreviewInk::fromRgb(0));
}

TEST(PreviewModelTest, LinkTargets)
{
    PreviewStyle withBase;
    // The base is a directory written without a trailing slash. Plain URL resolution would replace
    // its last segment and turn "notes.md" into /home/u/notes.md, whereas the rows below expect
    // /home/u/docs/notes.md.
    withBase.baseUrl = QUrl::fromLocalFile(QStringLiteral("/home/u/docs"));
    const PreviewStyle withoutBase;
    struct Row {
        const char *target;
        bool hasBase;
        std::optional<QUrl> expected;
    };
    // fromLocalFile takes a percent sign literally, so "a%20b.md" and "a b.md" name two different
    // files here.
    const auto file = [](const char *path) { return std::optional(QUrl::fromLocalFile(QString::fromUtf8(path))); };
    // A target with a scheme is kept as it is, with or without a base. An empty target or a bare
    // fragment gives no URL even with a base, and a relative path gives none without one. Paths
    // lose their fragment and trailing slash, and dot segments are folded: "./a/./b/../c.md"
    // enters b, leaves it again and ends at /home/u/docs/a/c.md.
    const std::vector<Row> rows = {
        {"https://example.com/a?b=c#d", true, QUrl(QStringLiteral("https://example.com/a?b=c#d"))},
        {"https://example.com/x", false, QUrl(QStringLiteral("https://example.com/x"))},
        {"mailto:someone@example.com", false, QUrl(QStringLiteral("mailto:someone@example.com"))},
        {"x-custom:thing", true, QUrl(QStringLiteral("x-custom:thing"))},
        {"file:///etc/hosts", true, QUrl(QStringLiteral("file:///etc/hosts"))},
        {"#top", true, std::nullopt},
        {"#", true, std::nullopt},
        {"", true, std::nullopt},
        {"notes.md", false, std::nullopt},
        {"notes.md", true, file("/home/u/docs/notes.md")},
        {"notes.md#part", true, file("/home/u/docs/notes.md")},
        {"../up.md#sec", true, file("/home/u/up.md")},
        {"./a/./b/../c.md", true, file("/home/u/docs/a/c.md")},
        {"/etc/hosts", true, file("/etc/hosts")},
        {"/etc/../tmp/x", true, file("/tmp/x")},
        {"a%20b.md", true, file("/home/u/docs/a%20b.md")},
        {"a b.md", true, file("/home/u/docs/a b.md")},
        {"sub/dir/", true, file("/home/u/docs/sub/dir")},
    };
    for (const Row &row : rows) {
        const std::optional<QUrl> url = PreviewText::url(QString::fromUtf8(row.target), row.hasBase ? withBase : withoutBase);
        EXPECT_EQ(url, row.expected) << row.target << " -> " << (url ? url->toString().toStdString() : "none");
    }
    // Percent escapes stay part of the file's name.
    EXPECT_EQ(PreviewText::url(QStringLiteral("a%20b.md"), withBase)->toLocalFile(), QStringLiteral("/home/u/docs/a%20b.md"));
}

TEST(PreviewModelTest, HeadingFonts)
{
    PreviewStyle style;
    // A body of 10 points makes the expected sizes easy to read as ratios: 19 is 1.9 times the
    // body and 9.2 is 0.92 times.
    style.bodySize = 10;
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    struct Row {
        int level;
        qreal size;
        QFont::Weight weight;
    };
    // The last three rows lie outside levels 1 to 6 and are clamped to the nearest end: 0 and -3
    // look like level 1, and 9 looks like level 6.
    for (const Row &row : std::vector<Row>{{1, 19, QFont::Bold}, {2, 15.5, QFont::Bold}, {3, 13, QFont::DemiBold},
                                           {4, 11.5, QFont::DemiBold}, {5, 10, QFont::DemiBold}, {6, 9.2, QFont::DemiBold},
                                           {0, 19, QFont::Bold}, {-3, 19, QFont::Bold}, {9, 9.2, QFont::DemiBold}}) {
        const QFont font = style.heading(row.level);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), row.size) << row.level;
        EXPECT_EQ(font.weight(), row.weight) << row.level;
        // The family is compared with the one the running system reports, so the test does not
        // depend on which fonts are installed.
        EXPECT_EQ(font.family(), system.family()) << row.level;
    }
}

TEST(PreviewModelTest, TableColumnCount)
{
    PreviewTable table;
    EXPECT_EQ(table.columnCount(), 0);
    table.headers = {{plain("a")}, {plain("b")}};
    EXPECT_EQ(table.columnCount(), 2);
    // The count is that of the widest line, header or row. Three empty cells outnumber the two
    // headers and raise it from 2 to 3, so a cell counts even without spans, and the shorter
    // second row does not lower it.
    table.rows = {{{}, {}, {}}, {{}}};
    EXPECT_EQ(table.columnCount(), 3);
}

TEST(PreviewModelTest, AnchorsBetweenSourceOffsetsAndBlocks)
{
    // The argument of rule is the block's source offset, and -1 marks a block whose offset is not
    // known.
    const QList<PreviewNode> known = {PreviewNode::rule(0), PreviewNode::rule(40), PreviewNode::rule(90)};
    const QList<PreviewNode> gaps = {PreviewNode::rule(-1), PreviewNode::rule(40), PreviewNode::rule(-1)};
    const QList<PreviewNode> unknown = {PreviewNode::rule(-1), PreviewNode::rule(-1)};
    const QList<PreviewNode> late = {PreviewNode::rule(30), PreviewNode::rule(60)};
    struct IndexRow {
        // The rows point at the lists declared above, which must therefore outlive the loop.
        const QList<PreviewNode> *nodes;
        qsizetype offset;
        std::optional<qsizetype> expected;
    };
    const QList<PreviewNode> none;
    // The expected block is the last one whose known offset is at or before the given one: in
    // known, 50 lies between 40 and 90 and gives block 1. Blocks with -1 are passed over, so 45 in
    // gaps gives 1 and not 2. When no block qualifies, as with 5 in late or anything in unknown,
    // the answer is block 0, and only an empty list gives none.
    for (const IndexRow &row : std::vector<IndexRow>{{&known, 50, 1}, {&known, 0, 0}, {&known, 10, 0}, {&known, 40, 1},
                                                     {&known, 500, 2}, {&gaps, 10, 0}, {&gaps, 45, 1}, {&unknown, 7, 0},
                                                     {&late, 5, 0}, {&late, 60, 1}, {&none, 0, std::nullopt},
                                                     {&none, 100, std::nullopt}})
        EXPECT_EQ(PreviewAnchor::index(row.offset, *row.nodes), row.expected) << describe(*row.nodes).toStdString()
                                                                              << " at " << row.offset;

    struct OffsetRow {
        const QList<PreviewNode> *nodes;
        qsizetype index;
        std::optional<qsizetype> expected;
    };
    // The reverse lookup walks back to the nearest known offset: block 2 of gaps has none, so it
    // takes 40 from block 1. It does not look forward, so block 0 of gaps gives nothing. An index
    // outside the list, such as 3 or -1, also gives nothing and is not clamped.
    for (const OffsetRow &row : std::vector<OffsetRow>{{&gaps, 2, 40}, {&gaps, 1, 40}, {&gaps, 0, std::nullopt},
                                                       {&gaps, 3, std::nullopt}, {&gaps, -1, std::nullopt},
                                                       {&known, 2, 90}, {&none, 0, std::nullopt}})
        EXPECT_EQ(PreviewAnchor::sourceOffset(row.index, *row.nodes), row.expected)
            << describe(*row.nodes).toStdString() << " at " << row.index;
}
