#pragma once

#include "Core/Folders/WorkspaceFileError.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

class Json5Value;

// What the program reads of a ".code-workspace" file: the "folders" (each with "path", "uri"
// and "name") and, under "settings", the "files.exclude" and "search.exclude" tables. Every
// other key is left to the file (see `WorkspaceFileFormat`).
struct VSCodeWorkspaceFile {
    struct Folder {
        std::optional<QString> path;
        std::optional<QString> uri;
        std::optional<QString> name;

        friend bool operator==(const Folder &, const Folder &) = default;
    };

    // Pattern → whether the rule is enabled: only the value true enables one.
    using ExclusionRules = QMap<QString, bool>;

    struct Settings {
        std::optional<ExclusionRules> filesExclude;
        std::optional<ExclusionRules> searchExclude;

        // The enabled patterns, in ascending order; none for no table.
        static QStringList filePatterns(const std::optional<ExclusionRules> &rules);

        friend bool operator==(const Settings &, const Settings &) = default;
    };

    QList<Folder> folders;
    std::optional<Settings> settings;

    // Decodes the top-level value. A missing or null "folders", a value of the wrong kind in a
    // folder's "path", "uri" or "name", a folder that is no object, or "settings",
    // "files.exclude" or "search.exclude" that is no object make the file unreadable; null
    // counts as absent everywhere else.
    [[nodiscard]] static std::expected<VSCodeWorkspaceFile, WorkspaceFileError> fromJson(const Json5Value &root);

    friend bool operator==(const VSCodeWorkspaceFile &, const VSCodeWorkspaceFile &) = default;
};
