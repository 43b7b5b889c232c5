/*
 * Decodes the parsed JSON5 of a workspace file and stops at the first value of the wrong kind.
 * `fromJson` checks the root, then the folder entries, then the settings; the helpers return
 * `std::expected` and their callers pass an error on unchanged, so no half-decoded file gets out.
 * For optional members there are three outcomes to keep apart: an error, nothing (absent or null),
 * and a value.
 */
#include "Core/Folders/VSCodeWorkspaceFile.h"

#include "Platform/Json5Value.h"

#include <algorithm>

namespace {

// Returns the bare `std::unexpected`, which converts to `std::expected` of any value type, so one
// helper serves all the decoders here.
std::unexpected<WorkspaceFileError> wrongKind(const QString &what)
{
    return std::unexpected(WorkspaceFileError{QStringLiteral("The workspace file’s %1 isn’t of the right kind.").arg(what)});
}

// The member as text: none when absent or null, an error for any other kind.
std::expected<std::optional<QString>, WorkspaceFileError> optionalString(const Json5Value &object, const QString &key)
{
    const Json5Value *value = object.member(key);
    if (!value || value->isNull())
        return std::nullopt;
    if (!value->string())
        return wrongKind(QStringLiteral("“%1”").arg(key));
    return *value->string();
}

std::expected<VSCodeWorkspaceFile::Folder, WorkspaceFileError> decodedFolder(const Json5Value &entry)
{
    if (!entry.object())
        return wrongKind(QStringLiteral("folder entry"));
    VSCodeWorkspaceFile::Folder decoded;
    // The pairs point into `decoded`, so the loop fills it in place. No member is required: an
    // empty object gives a folder with all of them unset.
    for (auto [key, field] : {std::pair{QStringLiteral("path"), &decoded.path}, std::pair{QStringLiteral("uri"), &decoded.uri},
                              std::pair{QStringLiteral("name"), &decoded.name}}) {
        auto value = optionalString(entry, key);
        if (!value)
            return std::unexpected(value.error());
        *field = std::move(*value);
    }
    return decoded;
}

std::expected<std::optional<VSCodeWorkspaceFile::ExclusionRules>, WorkspaceFileError> rules(const Json5Value &settings, const QString &key)
{
    const Json5Value *table = settings.member(key);
    if (!table || table->isNull())
        return std::nullopt;
    if (!table->object())
        return wrongKind(QStringLiteral("“%1”").arg(key));
    VSCodeWorkspaceFile::ExclusionRules decoded;
    // A value that is no boolean is kept as a disabled rule instead of failing the file: {"*.o":
    // true, "b": 1} gives true for "*.o" and false for "b". If a pattern comes twice, the later
    // rule replaces the earlier.
    for (const Json5Value::Member &rule : *table->object())
        decoded.insert(rule.key, rule.value.boolean() && *rule.value.boolean());
    return decoded;
}

std::expected<std::optional<VSCodeWorkspaceFile::Settings>, WorkspaceFileError> decodedSettings(const Json5Value &root)
{
    const Json5Value *value = root.member(QStringLiteral("settings"));
    if (!value || value->isNull())
        return std::nullopt;
    if (!value->object())
        return wrongKind(QStringLiteral("“settings”"));
    auto files = rules(*value, QStringLiteral("files.exclude"));
    if (!files)
        return std::unexpected(files.error());
    auto search = rules(*value, QStringLiteral("search.exclude"));
    if (!search)
        return std::unexpected(search.error());
    // A table that is absent stays unset, which differs from an empty table in comparisons.
    return VSCodeWorkspaceFile::Settings{std::move(*files), std::move(*search)};
}

} // namespace

QStringList VSCodeWorkspaceFile::Settings::filePatterns(const std::optional<ExclusionRules> &rules)
{
    // Disabled rules are left out: with "a" true and "b" false only "a" is returned.
    QStringList patterns;
    if (rules)
        for (auto rule = rules->cbegin(); rule != rules->cend(); ++rule)
            if (rule.value())
                patterns << rule.key();
    std::sort(patterns.begin(), patterns.end());
    return patterns;
}

std::expected<VSCodeWorkspaceFile, WorkspaceFileError> VSCodeWorkspaceFile::fromJson(const Json5Value &root)
{
    if (!root.object())
        return std::unexpected(WorkspaceFileError{QStringLiteral("The workspace file doesn’t hold an object.")});
    // The one member that must be there. An empty array is accepted and gives a file without
    // folders.
    const Json5Value *folders = root.member(QStringLiteral("folders"));
    if (!folders || folders->isNull())
        return std::unexpected(WorkspaceFileError{QStringLiteral("The workspace file has no “folders”.")});
    if (!folders->array())
        return wrongKind(QStringLiteral("“folders”"));
    VSCodeWorkspaceFile file;
    for (const Json5Value &entry : *folders->array()) {
        auto decoded = decodedFolder(entry);
        if (!decoded)
            return std::unexpected(decoded.error());
        // The folders keep the order they have in the file.
        file.folders << std::move(*decoded);
    }
    auto settings = decodedSettings(root);
    if (!settings)
        return std::unexpected(settings.error());
    file.settings = std::move(*settings);
    return file;
}
