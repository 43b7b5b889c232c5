/*
 * Checks how resource files are found and whether the shipped language list is complete enough for
 * the program's features. The first test creates empty files inside the test's own folders and
 * asks Resources::locate which copy wins. The other two load the shipped list through
 * LanguageRegistry: one walks the identifiers used by lexicons, tables and features, the other
 * starts from file names and checks the language, lexer and word lists they lead to. The fixture
 * undoes the one process-wide setting these tests make, so they can run in any order.
 */
#include "Core/Languages/LanguageRegistry.h"
#include "Platform/Resources.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// HALVENOR_SOURCE_DIR has to be defined by the build as a quoted string, because it is joined to
// the literal after it at compile time.
const QString shippedList = QStringLiteral(HALVENOR_SOURCE_DIR "/resources/languages.json");

class LanguageResourceTest : public IsolatedTest {
protected:
    // The environment belongs to the whole process, so a folder set by one test would still
    // redirect lookups in the next one.
    void TearDown() override
    {
        qunsetenv("HALVENOR_RESOURCES_DIR");
        IsolatedTest::TearDown();
    }

    // Creates the parent folders and an empty file, which is enough for a lookup that goes by
    // existence. A failed open is reported but does not stop the test, and the path is returned
    // either way.
    QString makeFile(const QString &relative)
    {
        const QString path = pathFor(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
};

TEST_F(LanguageResourceTest, ResourcesAreLookedForInOrder)
{
    // From the build tree, with nothing overriding it.
    EXPECT_EQ(Resources::locate(QStringLiteral("languages.json")), shippedList);
    // The user's data folder comes last, so it serves only what no earlier folder has.
    const QString xdgOnly = makeFile(QStringLiteral("home/.local/share/halvenor/OnlyInData"));
    EXPECT_EQ(Resources::locate(QStringLiteral("OnlyInData")), xdgOnly);
    EXPECT_EQ(Resources::locate(QStringLiteral("languages.json")), shippedList);
    // The environment's folder comes first.
    const QString overridden = makeFile(QStringLiteral("override/languages.json"));
    // The variable is set after earlier lookups in the same process, so this also shows that the
    // folder is not fixed at the first call. encodeName gives the bytes the platform uses for file
    // names.
    qputenv("HALVENOR_RESOURCES_DIR", QFile::encodeName(pathFor(QStringLiteral("override"))));
    EXPECT_EQ(Resources::locate(QStringLiteral("languages.json")), overridden);
    EXPECT_EQ(Resources::searchFolders().first(), pathFor(QStringLiteral("override")));

    // A name found in no folder and a null name both give an empty path, not the path of a folder.
    EXPECT_TRUE(Resources::locate(QStringLiteral("NoSuchResource")).isEmpty());
    EXPECT_TRUE(Resources::locate(QString()).isEmpty());
}

// Every language identifier that the program gives a meaning to must be in the shipped list,
// or the feature behind it silently does nothing.
TEST_F(LanguageResourceTest, ShippedListDefinesEveryIdentifierTheProgramNames)
{
    const auto definitions = LanguageRegistry::readDefinitions(shippedList);
    // Stops here on failure, since the lines below dereference the definitions.
    ASSERT_TRUE(definitions.has_value()) << definitions.error().message.toStdString();
    const auto registry = LanguageRegistry::fromFile(shippedList);
    // Equal sizes show that building the registry neither drops nor merges an entry of the list.
    EXPECT_EQ(registry->languages().size(), definitions->size());

    // Gathers identifiers from the lexicon lists and the registry's own tables, so an identifier
    // added there is checked without touching this test. The literal lists further down have to be
    // kept up by hand.
    QStringList named = LanguageLexicon::caseInsensitiveIDs() + LanguageLexicon::singleQuoteIDs()
        + LanguageLexicon::backtickIDs() + LanguageLexicon::tripleQuoteIDs() + LanguageLexicon::preprocessorIDs();
    for (const auto &row : LanguageRegistry::interpreterTable())
        named.append(row.languageID);
    for (const auto &row : LanguageRegistry::specialFileNames())
        named.append(row.languageID);
    // Script and style blocks inside markup, the prose languages that are spell checked, and
    // the languages with their own symbol patterns.
    named += {"normal", "javascript.js", "css", "markdown", "latex", "tex", "txt2tags", "nfo"};
    named += {"python", "gdscript", "swift", "javascript.js", "typescript", "coffeescript", "c", "cpp",
              "objc", "cs", "java", "d", "rust", "go", "php", "kotlin", "ruby", "perl", "raku", "bash",
              "powershell", "sql", "mssql", "markdown", "css", "html", "xml", "vb", "freebasic",
              "purebasic", "lua", "pascal", "makefile", "ini", "props", "toml", "registry"};
    // The sources overlap, for example "css" and "markdown" stand in both literal lists. Without
    // this a missing language would be reported several times.
    named.removeDuplicates();
    for (const QString &id : std::as_const(named))
        EXPECT_TRUE(registry->language(id).has_value()) << id.toStdString();

    QStringList ids;
    for (const auto &definition : *definitions) {
        // The check comes before the append, so only a second definition with the same identifier
        // fails.
        EXPECT_FALSE(ids.contains(definition.id)) << definition.id.toStdString();
        ids.append(definition.id);
        EXPECT_FALSE(definition.extensions.isEmpty()) << definition.id.toStdString();
    }
    EXPECT_EQ(registry->language(QStringLiteral("css"))->lexer, LexerKind::css);
    EXPECT_NE(registry->language(QStringLiteral("javascript.js"))->lexer, LexerKind::markup);
}

TEST_F(LanguageResourceTest, EverydayFilesGetColouredLanguages)
{
    const auto registry = LanguageRegistry::fromFile(shippedList);
    const struct {
        const char *fileName;
        const char *id;
        LexerKind lexer;
    } cases[] = {
        {"main.c", "c", LexerKind::cLike},
        {"widget.cpp", "cpp", LexerKind::cLike},
        {"widget.h", "cpp", LexerKind::cLike},
        {"setup.py", "python", LexerKind::script},
        {"lib.rs", "rust", LexerKind::cLike},
        {"main.go", "go", LexerKind::cLike},
        {"app.js", "javascript.js", LexerKind::script},
        {"app.ts", "typescript", LexerKind::script},
        {"App.java", "java", LexerKind::cLike},
        {"main.swift", "swift", LexerKind::script},
        {"build.sh", "bash", LexerKind::script},
        {".bashrc", "bash", LexerKind::script},
        {"Makefile", "makefile", LexerKind::script},
        {"CMakeLists.txt", "cmake", LexerKind::script},
        {"Dockerfile", "dockerfile", LexerKind::script},
        {"index.html", "html", LexerKind::markup},
        {"style.css", "css", LexerKind::css},
        {"package.json", "json", LexerKind::json},
        {"ci.yml", "yaml", LexerKind::script},
        {"Cargo.toml", "toml", LexerKind::ini},
        {"setup.cfg", "ini", LexerKind::ini},
        {"README.md", "markdown", LexerKind::markdown},
        {"fix.patch", "diff", LexerKind::diff},
        {"schema.sql", "sql", LexerKind::generic},
        {"notes.txt", "normal", LexerKind::generic},
    };
    // A missing definition ends the whole test at the ASSERT, because the checks after it
    // dereference the result. A wrong identifier or lexer lets the remaining rows run.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.fileName);
        const auto definition = registry->definitionForFileName(QString::fromUtf8(row.fileName));
        ASSERT_TRUE(definition.has_value());
        EXPECT_EQ(definition->id.toStdString(), row.id);
        EXPECT_EQ(definition->lexer, row.lexer);
        // Code scanners colour words only through the lists.
        const bool scansCode = row.lexer == LexerKind::cLike || row.lexer == LexerKind::script
            || (row.lexer == LexerKind::generic && definition->id != u"normal");
        // "schema.sql" has the generic lexer but is not "normal", so it needs keywords, while
        // "notes.txt" needs none. Rows with the markup, css, json, ini, markdown or diff lexer are
        // not checked here.
        if (scansCode) {
            EXPECT_FALSE(definition->keywords1.isEmpty());
        }
        // Narrower than the keyword check: the generic lexer is left out, so "schema.sql" is not
        // asked for a line comment marker.
        if (row.lexer == LexerKind::cLike || row.lexer == LexerKind::script) {
            EXPECT_FALSE(definition->commentLine.isEmpty());
        }
    }
}

} // namespace
