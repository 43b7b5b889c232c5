// The table plug-in that ships with the program: CSV and TSV files as one table block.

#include "../Preview/PreviewTestValues.h"
#include "BuiltInPluginFixture.h"

namespace {

class BuiltInTablesTest : public BuiltInPluginFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because shipped() is used right after it, on whatever that
        // set-up prepared.
        BuiltInPluginFixture::SetUp();
        tables = shipped(QStringLiteral("Tables"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // runtime without a null check of their own.
        ASSERT_TRUE(tables);
    }

    QString blocksOf(const QString &previewID, const QString &text) const
    {
        return PreviewTestValues::describe(tables->renderPreview(previewID, text));
    }

    std::unique_ptr<PluginRuntime> tables;
};

TEST_F(BuiltInTablesTest, fieldsAreReadAsRfc4180SaysWithTheSeparatorOfTheFile)
{
    const struct {
        const char *name;
        const char *previewID;
        QString text;
        QString blocks;
    } cases[] = {
        {"commas", "csv", u"name,size\r\nalpha,1\r\nbeta,\r\n"_qs,
         uR"(@0 table headers (["name"] | ["size"]) rows (["alpha"] | ["1"]; ["beta"] | []))"_qs},
        {"quoted separators, breaks and quotes", "csv", u"a,b\n\"x, y\",\"say \"\"hi\"\"\nthen\"\n"_qs,
         u"@0 table headers ([\"a\"] | [\"b\"]) rows ([\"x, y\"] | [\"say \"hi\"\nthen\"])"_qs},
        {"semicolons when the first line has more of them", "csv", u"a;b;c,d\n1;2;3,4\n"_qs,
         uR"(@0 table headers (["a"] | ["b"] | ["c,d"]) rows (["1"] | ["2"] | ["3,4"]))"_qs},
        {"tabs in a TSV, commas kept", "tsv", u"a\tb\n1,5\t2\n\n3\t4"_qs,
         uR"(@0 table headers (["a"] | ["b"]) rows (["1,5"] | ["2"]; ["3"] | ["4"]))"_qs},
        {"an unbalanced quote", "csv", u"a,b\n1,\"open\n2,3\n"_qs,
         u"@0 table headers ([\"a\"] | [\"b\"]) rows ([\"1\"] | [\"\"open\"]; [\"2\"] | [\"3\"]), "
         u"@-1 paragraph [\"The quote that opens a field on line 2 is never closed; it is shown as it stands.\"]"_qs},
        {"nothing", "csv", QString(), uR"(@0 paragraph ["This file holds no rows."])"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(blocksOf(QString::fromLatin1(c.previewID), c.text).toStdString(), c.blocks.toStdString()) << c.name;
}

TEST_F(BuiltInTablesTest, aLongFileShowsItsFirstRowsAndSaysHowManyItHas)
{
    // The line "n" becomes the header, so it is not among the 12,345 rows the note counts.
    QString text = u"n\n"_qs;
    for (int row = 1; row <= 12'345; ++row)
        text += QString::number(row) + u'\n';
    const QList<PreviewNode> blocks = tables->renderPreview(QStringLiteral("csv"), text);
    ASSERT_EQ(blocks.size(), 2);
    // This must be fatal: the next check takes the last row, which an empty list does not have.
    ASSERT_EQ(blocks[0].tableContent.rows.size(), 2000);
    // Each row holds its own number, so a last row of 2000 shows that the cut keeps the start of
    // the file and not its end.
    EXPECT_EQ(blocks[0].tableContent.rows.last(), QList<PreviewTable::Cell>{{PreviewSpan::plain(u"2000"_qs)}});
    EXPECT_EQ(PreviewTestValues::describe({blocks[1]}), uR"(@-1 paragraph ["Showing 2,000 of 12,345 rows."])"_qs);
}

TEST_F(BuiltInTablesTest, invalidTextStillGivesATable)
{
    // What the decoder makes of invalid UTF-8: replacement characters among the fields.
    const QString decoded = QString::fromUtf8(QByteArray("a\tb\n\xff\xfe\t\xc3\n"));
    // The bytes ff and fe become one replacement character each. The lone c3 is a sequence cut
    // short by the line break, so it becomes one more and the break still ends the row.
    EXPECT_EQ(blocksOf(u"tsv"_qs, decoded).toStdString(), QString(u"@0 table headers ([\"a\"] | [\"b\"]) rows ([\"\uFFFD\uFFFD\"] | [\"\uFFFD\"])"_qs).toStdString());
}

} // namespace
