#pragma once

#include <QString>

#include <optional>

// Every refusal of the reviewed catalogue and of installing from it. `description()` is the
// sentence shown to the user.
struct PluginCatalogError {
    enum class Kind {
        // The release needs a newer plug-in API; `text` holds its minimum app version, if any.
        unsupportedRelease,
        // A recommended plug-in the catalogue does not list; `text` is its name.
        notListed,
        unsupportedSchema,
        invalidCatalog,
        invalidResponse,
        downloadTooLarge,
        checksumMismatch,
        // The document is no catalogue: not JSON, a key missing or of the wrong type.
        decoding,
        // The connection's own failure (none, refused, timed out), in its words.
        transport,
        // The temporary folder or file of a download could not be made or written.
        fileSystem,
    };

    Kind kind = Kind::invalidResponse;
    std::optional<QString> text;

    static PluginCatalogError of(Kind kind, std::optional<QString> text = std::nullopt) { return {kind, std::move(text)}; }

    QString description() const;

    friend bool operator==(const PluginCatalogError &, const PluginCatalogError &) = default;
};
