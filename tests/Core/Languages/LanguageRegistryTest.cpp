/*
 * Checks the language list from its JSON file to the lookups made on it: by file name, by
 * interpreter line, by identifier and by menu group. Most tests turn definitions into JSON, write
 * them to disk and load a registry from there, so parsing is part of what they cover. A list that
 * can't be used leaves a registry with plain text alone. Languages are ordered by name on loading,
 * and that order decides which one wins when two claim the same extension or identifier.
 */
#include "Core/Languages/LanguageRegistry.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

namespace {

LanguageDefinition language(const QString &id, const QString &name, const QStringList &extensions = {})
{
    LanguageDefinition definition;
    definition.id = id;
    definition.name = name;
    definition.extensions = extensions;
    definition.lexer = LexerKind::script;
    return definition;
}

// Keeps the order of the definitions, so comparing the result also checks sorting.
QStringList ids(const QList<LanguageDefinition> &definitions)
{
    QStringList result;
    for (const auto &definition : definitions)
        result.append(definition.id);
    return result;
}

// "none" means no language was found, which differs from "normal", the identifier of plain text.
QString idOrNone(const std::optional<LanguageDefinition> &definition)
{
    return definition ? definition->id : QStringLiteral("none");
}

class LanguageRegistryTest : public IsolatedTest {
protected:
    // The path is the same on each call, so a later list takes the place of an earlier one. A test
    // that holds two registries relies on the first having read its list already.
    QString writeList(const QByteArray &content)
    {
        return writeTestFile(pathFor(QStringLiteral("languages.json")), content);
    }

    std::unique_ptr<LanguageRegistry> registryOf(const QList<LanguageDefinition> &definitions)
    {
        QJsonArray array;
        for (const auto &definition : definitions)
            array.append(definition.toJson());
        return LanguageRegistry::fromFile(writeList(QJsonDocument(array).toJson()));
    }
};

TEST_F(LanguageRegistryTest, UnusableListsLeaveOnlyPlainText)
{
    // The closing brace is left off on purpose. Each use below adds it, after cutting off or
    // replacing a part where a row needs that.
    const QByteArray valid = R"({"id":"c","name":"C","extensions":["c"],"lexer":"cLike","commentLine":"//",)"
                             R"("commentStart":"/*","commentEnd":"*/","keywords1":[],"keywords2":[],"types":[])";
    // One bad element spoils the whole list: in the row with a good and a broken element, the good
    // one isn't kept either. The row without types cuts at the last comma, which removes just that
    // key. The lexer name must match in case, and null doesn't pass for an empty string.
    const struct {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"not JSON", "[{"},
        {"an object at the top", "{}"},
        {"an empty list", "[]"},
        {"an element without types", "[" + valid.left(valid.lastIndexOf(',')) + "}]"},
        {"a lexer in the wrong case", "[" + QByteArray(valid).replace("cLike", "clike") + "}]"},
        {"a null value", "[" + QByteArray(valid).replace(R"("//")", "null") + "}]"},
        {"a number among the extensions", "[" + QByteArray(valid).replace(R"(["c"])", "[1]") + "}]"},
        {"one good and one broken element", "[" + valid + "}," + QByteArray(valid).replace("\"C\"", "2") + "}]"},
        {"comments in the JSON", "// languages\n[" + valid + "}]"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        const QString path = writeList(row.content);
        // Nothing is claimed about reading the empty list by itself; the registry made from it
        // must still behave like the others.
        if (qstrcmp(row.what, "an empty list") != 0) {
            EXPECT_FALSE(LanguageRegistry::readDefinitions(path).has_value());
        }
        const auto registry = LanguageRegistry::fromFile(path);
        EXPECT_EQ(ids(registry->languages()), QStringList{QStringLiteral("normal")});
        EXPECT_EQ(registry->plainText(), LanguageDefinition::plainText());
        // Plain text is in the list of languages but not in the menu groups, so nothing is left to
        // group.
        EXPECT_TRUE(registry->groupedByInitial().isEmpty());
        EXPECT_EQ(idOrNone(registry->definitionForFileName(QStringLiteral("notes.txt"))), u"normal");
        EXPECT_FALSE(registry->recognizes(QStringLiteral("main.c")));
    }
    // The element that works in the cases above is read when it stands alone.
    const auto alone = LanguageRegistry::readDefinitions(writeList("[" + valid + "}]"));
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->size(), 1);
}

TEST_F(LanguageRegistryTest, MissingOrUnreadableListLeavesOnlyPlainText)
{
    // The second path is a folder, which exists but can't be read as a file.
    for (const QString &path : {pathFor(QStringLiteral("absent.json")), root()}) {
        EXPECT_FALSE(LanguageRegistry::readDefinitions(path).has_value());
        EXPECT_EQ(ids(LanguageRegistry::fromFile(path)->languages()), QStringList{QStringLiteral("normal")});
    }
}

TEST_F(LanguageRegistryTest, FileNamesFindTheirLanguages)
{
    // The definitions are deliberately not in name order, and C claims "H" in capitals while C++
    // claims "h". Some entries, such as "Gemfile", are whole file names rather than endings.
    const auto registry = registryOf({
        language(QStringLiteral("cpp"), QStringLiteral("C++"), {QStringLiteral("cpp"), QStringLiteral("h")}),
        language(QStringLiteral("c"), QStringLiteral("C"), {QStringLiteral("c"), QStringLiteral("H")}),
        language(QStringLiteral("markdown"), QStringLiteral("Markdown"), {QStringLiteral("md")}),
        language(QStringLiteral("bash"), QStringLiteral("Shell"), {QStringLiteral("sh"), QStringLiteral("bashrc")}),
        language(QStringLiteral("ruby"), QStringLiteral("Ruby"), {QStringLiteral("rb"), QStringLiteral("Gemfile")}),
        language(QStringLiteral("makefile"), QStringLiteral("Makefile"), {QStringLiteral("mk")}),
        language(QStringLiteral("cmake"), QStringLiteral("CMake"), {QStringLiteral("cmake")}),
        language(QStringLiteral("tarball"), QStringLiteral("Tarball"), {QStringLiteral("tar.gz")}),
        language(QStringLiteral("gzip"), QStringLiteral("Gzip"), {QStringLiteral("gz")}),
    });
    // A whole name is matched as well as the part after the last dot. So "tar.gz" finds the
    // tarball language, while "archive.tar.gz" is looked up as "gz" and finds gzip. For ".bashrc"
    // the part after the dot is the entry. Makefile and CMakeLists.txt are found although no
    // definition lists them, and the latter wins over the "txt" of plain text.
    const struct {
        const char *fileName;
        const char *id;
    } cases[] = {
        {"main.c", "c"},
        {"types.h", "c"}, // C sorts before C++, so its claim on h stands
        {"main.cpp", "cpp"},
        {"README.MD", "markdown"},
        {".bashrc", "bash"},
        {".profile", "none"},
        {"Gemfile", "ruby"},
        {"Makefile", "makefile"},
        {"GNUmakefile", "makefile"},
        {"CMakeLists.txt", "cmake"},
        {"cmakelists.TXT", "cmake"},
        {"Dockerfile", "normal"}, // a special name with no language of its own
        {"Dockerfile.dev", "none"},
        {"archive.tar.gz", "gzip"},
        {"tar.gz", "tarball"},
        {"notes.", "none"},
        {"notes.txt", "normal"},
        {"LICENSE", "none"},
        {".sh", "bash"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.fileName);
        const QString fileName = QString::fromUtf8(row.fileName);
        EXPECT_EQ(idOrNone(registry->definitionForFileName(fileName)).toStdString(), row.id);
        // A file that maps to plain text counts as recognized; only a name without any answer
        // doesn't.
        EXPECT_EQ(registry->recognizes(fileName), qstrcmp(row.id, "none") != 0);
    }
}

TEST_F(LanguageRegistryTest, InterpreterLinesFindTheirLanguages)
{
    const auto registry = registryOf({
        language(QStringLiteral("python"), QStringLiteral("Python")),
        language(QStringLiteral("bash"), QStringLiteral("Shell")),
        language(QStringLiteral("ruby"), QStringLiteral("Ruby")),
        language(QStringLiteral("javascript.js"), QStringLiteral("JavaScript")),
        language(QStringLiteral("typescript"), QStringLiteral("TypeScript")),
        language(QStringLiteral("r"), QStringLiteral("R")),
    });
    // Has no shell language, so an interpreter that is known but whose language isn't in the list
    // must give nothing, not plain text.
    const auto withoutShell = registryOf({language(QStringLiteral("python"), QStringLiteral("Python"))});
    // The whole line is searched, not just the program's name: "#!/bin/bash -c ruby" finds ruby
    // because that is tried before the shells. Case is ignored, and shells such as zsh and fish
    // share the bash entry. The "#!" must be the very first characters, so a leading space or byte
    // order mark gives no language.
    const struct {
        const LanguageRegistry *registry;
        const char16_t *line;
        const char *id;
    } cases[] = {
        {registry.get(), u"#!/usr/bin/env python3", "python"},
        {registry.get(), u"#!/bin/sh", "bash"},
        {registry.get(), u"#!/usr/bin/env zsh", "bash"},
        {registry.get(), u"#!/usr/bin/env node", "javascript.js"},
        {registry.get(), u"#!/usr/bin/env -S deno run", "typescript"},
        {registry.get(), u"#!/usr/bin/Rscript", "r"},
        {registry.get(), u"#!/usr/bin/env fish", "bash"},
        {registry.get(), u"#!/bin/bash -c ruby", "ruby"},
        {registry.get(), u"#!/USR/BIN/PYTHON", "python"},
        {registry.get(), u" #!/bin/sh", "none"},
        {registry.get(), u"\uFEFF#!/bin/sh", "none"},
        {registry.get(), u"#!/usr/bin/awk -f", "none"},
        {registry.get(), u"#!/usr/bin/env pwsh", "bash"}, // no PowerShell here: row 17 matches
        {registry.get(), u"# not an interpreter line", "none"},
        {withoutShell.get(), u"#!/bin/sh", "none"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(QString::fromUtf16(row.line).toStdString());
        EXPECT_EQ(idOrNone(row.registry->languageForShebang(row.line)).toStdString(), row.id);
    }
}

TEST_F(LanguageRegistryTest, PlainTextIsAddedUnlessTheListHasItsOwn)
{
    // The built-in language claims txt unless a language that sorts before it does.
    auto registry = registryOf({language(QStringLiteral("abc"), QStringLiteral("Abc"), {QStringLiteral("txt")}),
                                language(QStringLiteral("zed"), QStringLiteral("Zed"), {QStringLiteral("z")})});
    // The added language takes its place in the name order instead of going to the end.
    EXPECT_EQ(ids(registry->languages()), (QStringList{QStringLiteral("abc"), QStringLiteral("normal"), QStringLiteral("zed")}));
    EXPECT_EQ(idOrNone(registry->definitionForFileName(QStringLiteral("a.txt"))), u"abc");

    registry = registryOf({language(QStringLiteral("zed"), QStringLiteral("Zed"), {QStringLiteral("z")})});
    EXPECT_EQ(idOrNone(registry->definitionForFileName(QStringLiteral("a.txt"))), u"normal");

    // Replaces the built-in language completely. It claims only "text", so "a.txt" is no longer
    // recognized, where the built-in one would have claimed it.
    auto ownPlainText = language(QStringLiteral("normal"), QStringLiteral("Plain"), {QStringLiteral("text")});
    registry = registryOf({ownPlainText});
    EXPECT_EQ(registry->languages(), QList{ownPlainText});
    EXPECT_EQ(registry->plainText(), ownPlainText);
    EXPECT_FALSE(registry->recognizes(QStringLiteral("a.txt")));
}

TEST_F(LanguageRegistryTest, DuplicateIdentifiersAnswerWithTheLaterName)
{
    // Sorted by name, "First" comes before "Second", the reverse of the order given here. That
    // shows the answers below depend on the sorted order and not on the file's.
    const auto registry = registryOf({language(QStringLiteral("x"), QStringLiteral("Second"), {QStringLiteral("b")}),
                                      language(QStringLiteral("x"), QStringLiteral("First"), {QStringLiteral("b")})});
    // Both definitions are kept, and plain text makes the third.
    EXPECT_EQ(registry->languages().size(), 3);
    // For an identifier the last in name order wins, but for an extension the first one does. Both
    // lookups go over the same sorted list, so changing its order changes both answers.
    EXPECT_EQ(registry->language(QStringLiteral("x"))->name, u"Second");
    EXPECT_EQ(registry->definitionForFileName(QStringLiteral("a.b"))->name, u"First");
    EXPECT_FALSE(registry->language(QStringLiteral("X")).has_value());
}

TEST_F(LanguageRegistryTest, MenusGroupByInitialInCodePointOrder)
{
    // The last name begins with a plain e followed by a combining accent. Two others differ in the
    // case of their first letter and must share one group.
    const auto registry = registryOf({
        language(QStringLiteral("beta"), QStringLiteral("Beta")),
        language(QStringLiteral("alpha"), QStringLiteral("alpha")),
        language(QStringLiteral("alpha2"), QStringLiteral("Alpha Two")),
        language(QStringLiteral("fourth"), QStringLiteral("4th")),
        language(QStringLiteral("gamma"), QStringLiteral("Gamma")),
        language(QStringLiteral("ecole"), QStringLiteral("e\u0301cole")),
    });
    QStringList rendered;
    for (const auto &group : registry->groupedByInitial())
        rendered.append(group.initial + u':' + ids(group.languages).join(u','));
    // Initials are capitalized and include a combining accent. "E" with its accent sorts by the
    // code point of E, between B and G; the single character É would come after G. The digit 4
    // comes before the letters, and "alpha" stands before "Alpha Two" whatever its case.
    EXPECT_EQ(rendered.join(u' '), u"4:fourth A:alpha,alpha2 B:beta E\u0301:ecole G:gamma");
}

TEST_F(LanguageRegistryTest, LexiconsAreCachedByIdentifier)
{
    const auto registry = registryOf({});
    auto first = language(QStringLiteral("x"), QStringLiteral("X"));
    first.keywords1 = {QStringLiteral("one")};
    auto second = first;
    second.keywords1 = {QStringLiteral("two")};
    const auto lexicon = registry->lexicon(first);
    // Only the identifier is compared, so the second definition gets the lexicon built from the
    // first, and its own keyword "two" is unknown there. A definition changed under the same
    // identifier has no effect once its lexicon has been built.
    EXPECT_EQ(registry->lexicon(second), lexicon);
    EXPECT_EQ(lexicon->classify(u"two"), std::nullopt);

    // Threads asking at once for a new language share the one lexicon built.
    auto fresh = language(QStringLiteral("fresh"), QStringLiteral("Fresh"));
    // Sixteen zeros whose values are never used; the number of elements sets the number of
    // requests.
    const QList<int> requests(16);
    // Waits for all requests to finish, so the function may refer to `registry` and `fresh` by
    // reference.
    const auto lexicons = QtConcurrent::blockingMapped(
        requests, [&](int) { return registry->lexicon(fresh); });
    for (const auto &built : lexicons)
        EXPECT_EQ(built, lexicons.first());
}

TEST(LanguageDefinitionTest, RoundTripsThroughJson)
{
    auto definition = language(QStringLiteral("c"), QStringLiteral("C"), {QStringLiteral("c")});
    definition.lexer = LexerKind::cLike;
    definition.commentStart = QStringLiteral("/*");
    definition.commentEnd = QStringLiteral("*/");
    definition.types = {QStringLiteral("int")};
    // Empty fields are written too: `commentLine` and the keyword lists aren't set here and still
    // count among the ten keys. The reader needs this, as it refuses an element that lacks a key
    // such as "types".
    EXPECT_EQ(definition.toJson().keys().size(), 10);
    EXPECT_EQ(LanguageDefinition::fromJson(definition.toJson()), definition);
    // Holds with both a start and an end marker set; plain text offers no block comment.
    EXPECT_TRUE(definition.supportsBlockComment());
    EXPECT_FALSE(LanguageDefinition::plainText().supportsBlockComment());
    // Equal definitions must have equal hashes, or a hash container couldn't find one by its copy.
    EXPECT_EQ(qHash(definition), qHash(LanguageDefinition(definition)));
    // Each kind's name must lead back to the same kind, since the JSON form stores the lexer by
    // name.
    for (const auto kind : {LexerKind::cLike, LexerKind::script, LexerKind::markup, LexerKind::json, LexerKind::css,
                            LexerKind::ini, LexerKind::diff, LexerKind::markdown, LexerKind::generic})
        EXPECT_EQ(LexerKinds::fromName(QString(LexerKinds::name(kind))), kind);
}

} // namespace
