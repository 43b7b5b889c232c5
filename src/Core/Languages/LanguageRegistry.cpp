/*
 * Turns a JSON list of languages into lookup tables and answers which language fits an identifier,
 * a file name or a "#!" line. Both ways of making a registry read through readDefinitions() and
 * turn a failure into an empty list, which the constructor completes with a plain-text entry. The
 * two constant tables hold language identifiers rather than definitions, so their matches still go
 * through language(). Lexicons are the one thing built later, on request and under a mutex.
 */
#include "Core/Languages/LanguageRegistry.h"

#include "Platform/Resources.h"
#include "Platform/FilePaths.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace {

using namespace Qt::StringLiterals;

// The text is sought anywhere in the line, so order decides: "pwsh", "powershell" and "tclsh" all
// contain "sh" and would select bash if that row came first.
constexpr std::array<LanguageRegistry::InterpreterRow, 17> interpreterRows = {{
    // Earlier rows win, so the longer interpreter names come before "sh" that they contain.
    {"rscript"_L1, "r"_L1},
    {"pwsh"_L1, "powershell"_L1},
    {"powershell"_L1, "powershell"_L1},
    {"python"_L1, "python"_L1},
    {"ruby"_L1, "ruby"_L1},
    {"perl"_L1, "perl"_L1},
    {"node"_L1, "javascript.js"_L1},
    {"deno"_L1, "typescript"_L1},
    {"php"_L1, "php"_L1},
    {"lua"_L1, "lua"_L1},
    {"tclsh"_L1, "tcl"_L1},
    {"swift"_L1, "swift"_L1},
    {"bash"_L1, "bash"_L1},
    {"zsh"_L1, "bash"_L1},
    {"ksh"_L1, "bash"_L1},
    {"dash"_L1, "bash"_L1},
    {"sh"_L1, "bash"_L1},
}};

// Keys must be lower-case, because definitionForFileName() lowers the name before comparing.
constexpr std::array<LanguageRegistry::SpecialFileName, 4> specialNames = {{
    {"makefile"_L1, "makefile"_L1},
    {"gnumakefile"_L1, "makefile"_L1},
    {"dockerfile"_L1, "dockerfile"_L1},
    {"cmakelists.txt"_L1, "cmake"_L1},
}};

// The text after the last "." of a file name; empty when there is none, when the only "." opens
// the name (a dotfile) or when the name ends in ".".
QString firstCharacter(const QString &text)
{
    // Cuts at a grapheme boundary, so a letter with combining marks or a surrogate pair stays
    // whole. Empty text has no next boundary and gives an empty string.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

// Plain code-point order: UTF-16 order would put astral characters before U+E000..U+FFFF.
bool precedesByScalars(const QString &left, const QString &right)
{
    const QList<uint> a = left.toUcs4();
    const QList<uint> b = right.toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

LanguageRegistry &LanguageRegistry::shared()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static LanguageRegistry registry(loadFromBundle().value_or(QList<LanguageDefinition>{}));
    return registry;
}

std::unique_ptr<LanguageRegistry> LanguageRegistry::fromFile(const QString &path)
{
    // The constructor is private, so std::make_unique could not call it; this member can.
    return std::unique_ptr<LanguageRegistry>(
        new LanguageRegistry(readDefinitions(path).value_or(QList<LanguageDefinition>{})));
}

std::expected<QList<LanguageDefinition>, LanguageDefinition::FormatError>
LanguageRegistry::readDefinitions(const QString &path)
{
    using Error = LanguageDefinition::FormatError;
    // Only a regular file: a FIFO or device in its place must not hang the start-up.
    QFile file(path);
    // The file type is tested first, so open() is not reached for anything but a regular file.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::unexpected(Error{QStringLiteral("The language list \"%1\" could not be read.").arg(path)});
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::unexpected(Error{QStringLiteral("The language list is not valid JSON: %1 (at byte %2).")
                                         .arg(parseError.errorString())
                                         .arg(parseError.offset)});
    }
    // An empty array passes and yields an empty list, not an error; an object at the top level is
    // refused.
    if (!document.isArray())
        return std::unexpected(Error{QStringLiteral("The language list is not a list of languages.")});

    const QJsonArray array = document.array();
    QList<LanguageDefinition> definitions;
    definitions.reserve(array.size());
    for (const QJsonValue &element : array) {
        auto definition = LanguageDefinition::fromJson(element);
        // The first bad element ends the read with its own error, and the definitions gathered so
        // far are discarded.
        if (!definition)
            return std::unexpected(definition.error());
        definitions.append(std::move(*definition));
    }
    return definitions;
}

std::optional<QList<LanguageDefinition>> LanguageRegistry::loadFromBundle()
{
    // A missing or broken list is not worth stopping for: the editor still opens every file
    // as plain text.
    const QString path = Resources::locate(QStringLiteral("languages.json"));
    if (path.isEmpty())
        return std::nullopt;
    auto definitions = readDefinitions(path);
    // The error text is dropped here; callers that want to show it use readDefinitions() directly.
    if (!definitions)
        return std::nullopt;
    return std::move(*definitions);
}

LanguageRegistry::LanguageRegistry(QList<LanguageDefinition> loaded)
{
    if (loaded.isEmpty())
        loaded.append(LanguageDefinition::plainText());
    // Guarantees that the plain-text identifier is present, which plainText() and the fallback for
    // special file names rely on.
    const bool hasPlainText = std::any_of(loaded.cbegin(), loaded.cend(), [](const LanguageDefinition &definition) {
        return definition.id == LanguageDefinition::plainText().id;
    });
    if (!hasPlainText)
        loaded.prepend(LanguageDefinition::plainText());

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting must come before the tables are filled, since name order decides which language gets
    // a shared extension. A stable sort keeps definitions with equal names in list order, so that
    // choice is repeatable.
    std::stable_sort(loaded.begin(), loaded.end(), [&collator](const LanguageDefinition &a, const LanguageDefinition &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    m_languages = std::move(loaded);

    for (const LanguageDefinition &definition : std::as_const(m_languages)) {
        // Unlike extensions, a repeated identifier goes to the last definition in name order,
        // because insert() replaces the value. Both definitions stay in m_languages.
        m_byID.insert(definition.id, definition);
        // The first claim in name order stands.
        for (const QString &extension : definition.extensions) {
            const QString key = extension.toLower();
            if (!m_byExtension.contains(key))
                m_byExtension.insert(key, definition);
        }
    }
}

LanguageDefinition LanguageRegistry::plainText() const
{
    // Prefers the list's own entry, which may differ from the built-in definition in everything
    // but its identifier.
    return m_byID.value(LanguageDefinition::plainText().id, LanguageDefinition::plainText());
}

std::optional<LanguageDefinition> LanguageRegistry::language(const QString &id) const
{
    const auto found = m_byID.constFind(id);
    if (found == m_byID.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<LanguageDefinition> LanguageRegistry::definitionForFileName(const QString &fileName) const
{
    const QString lowered = fileName.toLower();
    // The extension table also holds whole names, since a language may list one among its
    // extensions. This test comes first, so such an entry overrides the special names below.
    if (const auto found = m_byExtension.constFind(lowered); found != m_byExtension.constEnd())
        return *found;
    // A dotfile is looked up without its dot: ".bashrc" is sought as "bashrc".
    if (lowered.startsWith(u'.')) {
        if (const auto found = m_byExtension.constFind(lowered.sliced(1)); found != m_byExtension.constEnd())
            return *found;
    }
    for (const SpecialFileName &special : specialNames) {
        if (lowered == special.fileName)
            return language(special.languageID).value_or(plainText());
    }
    const QString extension = FilePaths::extension(lowered);
    if (!extension.isEmpty()) {
        if (const auto found = m_byExtension.constFind(extension); found != m_byExtension.constEnd())
            return *found;
    }
    return std::nullopt;
}

bool LanguageRegistry::recognizes(const QString &fileName) const
{
    return definitionForFileName(fileName).has_value();
}

std::optional<LanguageDefinition> LanguageRegistry::languageForShebang(QStringView line) const
{
    if (!line.startsWith(u"#!"))
        return std::nullopt;
    const QString lowered = line.toString().toLower();
    for (const InterpreterRow &row : interpreterRows) {
        if (!lowered.contains(row.sought))
            continue;
        // When the row's language is not loaded, the search goes on to later rows. "#!/usr/bin/env
        // python3" matches the "python" row and returns that language if the list has it.
        if (auto definition = language(row.languageID))
            return definition;
    }
    return std::nullopt;
}

QList<LanguageRegistry::Group> LanguageRegistry::groupedByInitial() const
{
    QList<Group> groups;
    // Maps an initial to its index in groups; an index stays valid when append() reallocates the
    // list, where a pointer would not.
    QHash<QString, qsizetype> groupIndex;
    for (const LanguageDefinition &definition : m_languages) {
        if (definition.id == LanguageDefinition::plainText().id)
            continue;
        const QString initial = firstCharacter(definition.name).toUpper();
        auto found = groupIndex.constFind(initial);
        if (found == groupIndex.constEnd()) {
            // The size before the append is the index the new group will get.
            found = groupIndex.insert(initial, groups.size());
            groups.append(Group{initial, {}});
        }
        groups[*found].languages.append(definition);
    }
    // Sorting waits until the groups are full, because it makes the indices in groupIndex stale.
    // Languages inside a group keep the name order of m_languages.
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        return precedesByScalars(a.initial, b.initial);
    });
    return groups;
}

std::shared_ptr<const LanguageLexicon> LanguageRegistry::lexicon(const LanguageDefinition &definition) const
{
    // The lock is held while a lexicon is built, so threads asking for the same one build it once,
    // and the reference into the hash cannot be invalidated by another insertion.
    QMutexLocker locker(&m_lexiconLock);
    // The key is the identifier alone: a different definition with the same identifier receives
    // the lexicon built first.
    auto &cached = m_lexicons[definition.id];
    if (!cached)
        cached = std::make_shared<const LanguageLexicon>(definition);
    return cached;
}

std::span<const LanguageRegistry::InterpreterRow> LanguageRegistry::interpreterTable()
{
    return interpreterRows;
}

std::span<const LanguageRegistry::SpecialFileName> LanguageRegistry::specialFileNames()
{
    return specialNames;
}
