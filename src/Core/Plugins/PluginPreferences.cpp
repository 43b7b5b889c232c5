/*
 * Keeps the user's plug-in decisions as lists and maps in user defaults. The id lists share one
 * reader and one writer, the grants another pair, and a change to a single entry reads the stored
 * value, edits a copy and writes the whole back. A grant counts only while the manifest declares
 * the capability and has the fingerprint stored with it. Reconciling compares the ids of the last
 * reload with those present now and drops what belonged to plug-ins that are gone.
 */
#include "Core/Plugins/PluginPreferences.h"

#include "Core/Plugins/CodePointOrder.h"
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginSecretStoring.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {

// Matches one exact access level: a manifest with any other git, terminal or command access than
// the one named here does not declare the capability, and network needs at least one host.
bool declaresCapability(const PluginManifest &manifest, PluginPreferences::Capability capability)
{
    switch (capability) {
    case PluginPreferences::Capability::network:
        return !manifest.hosts.isEmpty();
    case PluginPreferences::Capability::gitWrite:
        return manifest.git == PluginGitAccess::write;
    case PluginPreferences::Capability::terminalRun:
        return manifest.terminal == PluginTerminalAccess::run;
    case PluginPreferences::Capability::commandQuery:
        return manifest.commands == PluginCommandAccess::query;
    }
    return false;
}

} // namespace

QString PluginPreferences::detachedWindowSuite()
{
    return QStringLiteral("com.halvenor.detached-window");
}

UserDefaults &PluginPreferences::defaultsForWindow(bool isDetachedWindow)
{
    return isDetachedWindow ? UserDefaults::suite(detachedWindowSuite()) : UserDefaults::standard();
}

// Grants are stored under these names, so renaming one would leave the grants under the old name
// unread.
QString PluginPreferences::consentKey(Capability capability)
{
    switch (capability) {
    case Capability::network:
        return QStringLiteral("networkConsentByPluginID");
    case Capability::gitWrite:
        return QStringLiteral("gitWriteConsentByPluginID");
    case Capability::terminalRun:
        return QStringLiteral("terminalRunConsentByPluginID");
    case Capability::commandQuery:
        return QStringLiteral("commandQueryConsentByPluginID");
    }
    return {};
}

PluginPreferences::PluginPreferences(UserDefaults &defaults, QString userDirectory, PluginSecretStoring &secrets,
                                     QObject *parent)
    : QObject(parent), m_defaults(defaults), m_userDirectory(std::move(userDirectory)), m_secrets(secrets)
{
}

// When the defaults give no string array for the key the set is empty, and repeated ids collapse
// into one.
QSet<QString> PluginPreferences::idSet(const QString &key) const
{
    const QStringList ids = m_defaults.stringArrayForKey(key).value_or(QStringList());
    return QSet<QString>(ids.cbegin(), ids.cend());
}

void PluginPreferences::writeIDSet(const QSet<QString> &ids, const QString &key)
{
    // A hash set has no stable order; sorting makes equal sets write equal lists, so {b, a} is
    // stored as a, b.
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end(), CodePointOrder::less);
    m_defaults.set(QVariant(sorted), key);
}

QSet<QString> PluginPreferences::disabledIDs() const
{
    return idSet(switchedOffKey());
}

void PluginPreferences::setDisabledIDs(const QSet<QString> &ids)
{
    writeIDSet(ids, switchedOffKey());
}

QSet<QString> PluginPreferences::knownIDs() const
{
    return idSet(QStringLiteral("knownPluginIDs"));
}

void PluginPreferences::setKnownIDs(const QSet<QString> &ids)
{
    writeIDSet(ids, QStringLiteral("knownPluginIDs"));
}

QHash<QString, QString> PluginPreferences::consents(Capability capability) const
{
    const std::optional<QVariantMap> stored = m_defaults.dictionaryForKey(consentKey(capability));
    if (!stored)
        return {};
    QHash<QString, QString> consents;
    for (auto entry = stored->cbegin(); entry != stored->cend(); ++entry) {
        // A number or a list where a fingerprint belongs means the map is not ours: trust none of it.
        if (entry.value().typeId() != QMetaType::QString)
            return {};
        consents.insert(entry.key(), entry.value().toString());
    }
    return consents;
}

void PluginPreferences::writeConsents(Capability capability, const QHash<QString, QString> &consents)
{
    QVariantMap stored;
    for (auto entry = consents.cbegin(); entry != consents.cend(); ++entry)
        stored.insert(entry.key(), entry.value());
    m_defaults.set(QVariant(stored), consentKey(capability));
}

bool PluginPreferences::allows(Capability capability, const PluginBundle &bundle) const
{
    const PluginManifest &manifest = bundle.manifest;
    // The manifest is asked first, so a grant stored for something it does not declare has no
    // effect.
    if (!declaresCapability(manifest, capability))
        return false;
    const QHash<QString, QString> granted = consents(capability);
    const auto grant = granted.constFind(manifest.id);
    return grant != granted.cend() && *grant == manifest.capabilityFingerprint();
}

void PluginPreferences::setAllows(Capability capability, bool allowed, const PluginBundle &bundle)
{
    QHash<QString, QString> granted = consents(capability);
    if (allowed)
        granted.insert(bundle.id(), bundle.manifest.capabilityFingerprint());
    else
        granted.remove(bundle.id());
    writeConsents(capability, granted);
    // Sent after the write, so a slot that calls allows already gets the new answer. It is sent
    // even when the stored grant was the same before.
    emit changed();
}

void PluginPreferences::forget(Capability capability, const QString &pluginID)
{
    QHash<QString, QString> granted = consents(capability);
    granted.remove(pluginID);
    writeConsents(capability, granted);
}

void PluginPreferences::forgetConsents(const QString &pluginID)
{
    for (const Capability capability : capabilities)
        forget(capability, pluginID);
}

void PluginPreferences::reconcile(const QSet<QString> &presentIDs)
{
    // A folder that vanished whole (unmounted, renamed) says nothing about single plug-ins.
    if (!QFileInfo::exists(m_userDirectory))
        return;
    // With a, b and c known and a and d present, b and c lose their grants; if only b's
    // credentials cannot be removed, a, d and b are stored as known.
    QSet<QString> known = presentIDs;
    for (const QString &id : knownIDs()) {
        if (presentIDs.contains(id))
            continue;
        forgetConsents(id);
        if (!m_secrets.removeAll(id))
            known.insert(id);
    }
    setKnownIDs(known);
}

void PluginPreferences::setEnabled(const QString &pluginID, bool enabled)
{
    QSet<QString> disabled = disabledIDs();
    if (enabled)
        disabled.remove(pluginID);
    else
        disabled.insert(pluginID);
    // Stored before the handler runs, because a reload that reads the switched-off ids has to find
    // the new list.
    setDisabledIDs(disabled);
    if (m_reload)
        m_reload();
}
