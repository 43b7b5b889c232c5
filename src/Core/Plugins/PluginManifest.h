#pragma once

#include "Core/Plugins/PluginCommandAccess.h"
#include "Core/Plugins/PluginGitAccess.h"
#include "Core/Plugins/PluginSecret.h"
#include "Core/Plugins/PluginTerminalAccess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

class QJsonDocument;

// A plug-in's "manifest.json": who it is, where its script is and what it asks for. Decoded
// strictly: a key of the wrong JSON type fails the whole manifest; unknown keys are ignored.
struct PluginManifest {
    // The plug-in API this host speaks; a manifest that needs more does not load.
    static constexpr qint64 supportedAPIVersion = 12;

    QString id;
    QString name;
    QString version = QStringLiteral("0");
    qint64 apiVersion = 1;
    QString main = QStringLiteral("main.js");
    std::optional<QString> author;
    // From "description".
    std::optional<QString> summary;
    // Only an http or https URL with a host; anything else is dropped without a word.
    std::optional<QUrl> homepage;
    std::optional<QString> license;
    // Bare lower-case host names, without repeats, in the manifest's order.
    QStringList hosts;
    PluginGitAccess git = PluginGitAccess::none;
    PluginTerminalAccess terminal = PluginTerminalAccess::none;
    PluginCommandAccess commands = PluginCommandAccess::none;
    QList<PluginSecret> secrets;

    // The manifest in `document`, or why it is none: a sentence naming the key and what it must
    // be, or, for credentials that cannot be used, `PluginLoadError::malformedSecret`'s text.
    static std::expected<PluginManifest, QString> decode(const QJsonDocument &document);
    // As above from the file's bytes, failing with the parser's reason for text that is no JSON.
    static std::expected<PluginManifest, QString> decode(const QByteArray &bytes);

    // One "hosts" entry as a bare lower-case host name: trimmed of spaces and tabs, taken as a
    // URL, else as "https://" + entry; empty when neither has a host. Ports and paths go.
    static QString hostname(const QString &entry);

    // Changes with git access, the host set, a credential's name, host, header (but for its
    // letter case) or prefix, and the terminal and command capabilities; nothing else.
    QString capabilityFingerprint() const;
    // Whether there is anything for the user to grant.
    bool asksForSomething() const;

    friend bool operator==(const PluginManifest &, const PluginManifest &) = default;
};
