/*
 * Checks the rules beneath the default-editor chooser: reading types from a desktop entry,
 * grouping them into rows, and claiming them one after another. The grouping is a table of
 * declared types and expected rows written as text, and the program's own desktop entry is run
 * through the same functions. The claim runs to its end within the call, against an in-memory
 * desktop, so its progress and questions can be compared straight afterwards.
 */
#include "Core/DefaultEditor/DefaultEditor.h"

#include "FakeDefaultApplications.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using DefaultEditor::Row;

struct RowsCase {
    const char *name;
    QStringList declared;
    // Each row as "id: type type | ext ext".
    QStringList expected;
};

// Puts the types and extensions of a row into one string, so their order counts in the comparison
// too.
QString described(const Row &row)
{
    return row.id() + QStringLiteral(": ") + row.types.join(u' ') + QStringLiteral(" | ") + row.extensions.join(u' ');
}

class DefaultEditorRowsTest : public testing::TestWithParam<RowsCase> {};

// Compares the whole list, so a row too many, a missing row or a different order fails.
TEST_P(DefaultEditorRowsTest, DeclaredTypesFallIntoTheirFamilies)
{
    QStringList rows;
    for (const Row &row : DefaultEditor::rows(GetParam().declared))
        rows.append(described(row));
    EXPECT_EQ(rows, GetParam().expected);
}

// The input order does not matter: text/css comes first in FamiliesComeInTheirOwnOrder, yet its
// row comes last. An alias is replaced by the name it stands for, so text/xml appears as
// application/xml. Text types outside the families gather in "other", while images and unknown
// types give no row at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultEditorRowsTest,
    testing::Values(
        RowsCase{"OneTypeKeepsEveryExtensionOfIt", {QStringLiteral("text/x-c++src")},
                 {QStringLiteral("compiled: text/x-c++src | cc cpp cxx")}},
        RowsCase{"AnAliasCountsAsTheTypeItNames", {QStringLiteral("text/xml")},
                 {QStringLiteral("data: application/xml | xml xsd")}},
        RowsCase{"FamiliesComeInTheirOwnOrder",
                 {QStringLiteral("text/css"), QStringLiteral("text/markdown"), QStringLiteral("text/plain")},
                 {QStringLiteral("text: text/plain | txt"), QStringLiteral("markdown: text/markdown | md markdown mkd"),
                  QStringLiteral("javascript: text/css | css")}},
        RowsCase{"UndeclaredTypesAreLeftOut", {}, {}},
        RowsCase{"ATypeTheSystemDoesNotKnowIsInNoRow", {QStringLiteral("text/x-no-such-type")}, {}},
        RowsCase{"WhatIsNotTextIsLeftOut", {QStringLiteral("image/png")}, {}},
        RowsCase{"DeclaredTextNoFamilyListsIsOther",
                 {QStringLiteral("text/x-cmake"), QStringLiteral("text/plain")},
                 {QStringLiteral("text: text/plain | txt"), QStringLiteral("other: text/x-cmake | cmake")}},
        RowsCase{"TheTypeScriptFamilyTakesWhatLinuxFilesTsUnder", {QStringLiteral("text/vnd.trolltech.linguist")},
                 {QStringLiteral("typescript: text/vnd.trolltech.linguist | ts")}}),
    [](const testing::TestParamInfo<RowsCase> &info) { return std::string(info.param.name); });

TEST(DefaultEditorTest, OurDesktopEntryOffersEveryFamily)
{
    QFile entry(QStringLiteral(HALVENOR_SOURCE_DIR "/resources/com.halvenor.editor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList declared = DefaultEditor::declaredMimeTypes(QString::fromUtf8(entry.readAll()));
    EXPECT_TRUE(declared.contains(QStringLiteral("text/plain")));
    QStringList families;
    // Collects types across rows, because a type in two rows could be claimed through either of
    // them.
    QSet<QString> seen;
    for (const Row &row : DefaultEditor::rows(declared)) {
        families.append(row.id());
        for (const QString &type : row.types) {
            EXPECT_FALSE(seen.contains(type)) << type.toStdString() << " in two rows";
            seen.insert(type);
        }
    }
    // An exact list: a family whose types are all missing from the desktop entry would have no row
    // and fail here.
    EXPECT_EQ(families, (QStringList{"text", "markdown", "data", "scripts", "compiled", "javascript", "typescript", "web",
                                     "other"}));
}

TEST(DefaultEditorTest, TheMimeTypeLineIsReadFromTheDesktopEntryGroupOnly)
{
    // Blanks around "=" are accepted, and the final semicolon adds no empty type. The key in the
    // second group must not be mixed in.
    const QString entry = QStringLiteral("[Desktop Entry]\nName=X\nMimeType = text/plain;text/x-python;\n"
                                         "[Desktop Action New]\nMimeType=image/png;\n");
    EXPECT_EQ(DefaultEditor::declaredMimeTypes(entry), (QStringList{"text/plain", "text/x-python"}));
    EXPECT_TRUE(DefaultEditor::declaredMimeTypes(QStringLiteral("[Desktop Action New]\nMimeType=text/plain;\n")).isEmpty());
    EXPECT_TRUE(DefaultEditor::declaredMimeTypes(QString()).isEmpty());
}

TEST(DefaultEditorTest, TheClaimAsksOneTypeAfterAnotherAndStopsWhenCancelled)
{
    FakeDefaultApplications system;
    system.refused.insert(QStringLiteral("b/b"));
    QList<int> progress;
    DefaultEditor::claim({"a/a", "b/b", "c/c"}, QStringLiteral("us.desktop"), system,
                         [&](int done) { progress.append(done); }, [] { return false; });
    // Progress counts questions answered, not changes made: b/b is refused and still moves it to
    // 2, and the claim goes on to c/c.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
    EXPECT_EQ(system.asked, (QStringList{"a/a", "b/b", "c/c"}));
    EXPECT_EQ(system.defaults.value(QStringLiteral("c/c")), QStringLiteral("us.desktop"));

    system.asked.clear();
    progress.clear();
    // The stop is seen between two types. After d/d the list holds one number, the callback
    // returns true, and e/e is not asked.
    DefaultEditor::claim({"d/d", "e/e"}, QStringLiteral("us.desktop"), system, [&](int done) { progress.append(done); },
                         [&] { return progress.size() == 1; });
    EXPECT_EQ(system.asked, QStringList{"d/d"});

    progress.clear();
    DefaultEditor::claim({}, QStringLiteral("us.desktop"), system, [&](int done) { progress.append(done); },
                         [] { return false; });
    // With nothing to claim there is no report, not even of 0.
    EXPECT_TRUE(progress.isEmpty());
}

} // namespace
