#pragma once

// One fuzzing input through what a plug-in brings from outside: the bytes as a manifest, then
// the same bytes as a package, scanned, unpacked, checked and released. The libFuzzer target
// and the short run with the tests call the same function.

#include "Core/Plugins/PluginArchive.h"
#include "Core/Plugins/PluginManifest.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstddef>
#include <cstdint>

inline void pluginManifestFuzzOneInput(const QByteArray &bytes)
{
    const std::expected<PluginManifest, QString> manifest = PluginManifest::decode(bytes);
    if (!manifest) {
        // Every refusal says why.
        if (manifest.error().isEmpty())
            __builtin_trap();
        return;
    }
    if (manifest->id.isEmpty() || manifest->name.isNull())
        __builtin_trap();
    // Hosts are bare lower-case names, each once.
    for (const QString &host : manifest->hosts)
        if (host.isEmpty() || host != host.toLower() || host.contains(QLatin1Char('/')) || manifest->hosts.count(host) != 1)
            __builtin_trap();
    const QString fingerprint = manifest->capabilityFingerprint();
    if (!fingerprint.isEmpty() && (fingerprint.size() != 64 || fingerprint != fingerprint.toLower()))
        __builtin_trap();
}

// `folder` is a private folder the temporary folder ($TMPDIR) points into: the package is
// written there, and nothing but it may be left there afterwards.
inline int pluginPackageFuzzOneInput(const std::uint8_t *data, std::size_t size, const QString &folder)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    pluginManifestFuzzOneInput(bytes);

    const QString package = folder + QStringLiteral("/input.halvenorplugin.zip");
    QFile file(package);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
    file.close();
    {
        const std::expected<PreparedPluginArchive, PluginArchiveError> prepared = PluginArchive::prepare(package);
        if (!prepared && prepared.error().message().isEmpty())
            __builtin_trap();
        // What was unpacked lies inside its own root in the folder.
        if (prepared && (!prepared->bundlePath().startsWith(prepared->temporaryRoot() + QLatin1Char('/'))
                         || !prepared->temporaryRoot().startsWith(folder + QLatin1Char('/'))))
            __builtin_trap();
    }
    // Released or refused, a package leaves nothing beside itself.
    if (QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        != QStringList{QStringLiteral("input.halvenorplugin.zip")})
        __builtin_trap();
    return 0;
}
