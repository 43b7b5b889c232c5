#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class PluginSecretStoring;
class UserDefaults;
struct PluginBundle;

// What the user decided about plug-ins, kept in a window's user defaults: the plug-ins switched
// off, the plug-ins seen at the last reload, and the four capabilities granted per plug-in. A
// grant stores the manifest's capability fingerprint and holds only while the manifest keeps
// it, so an update that asks for anything else lapses every grant until the user grants again,
// and a manifest that returns to the granted fingerprint gets them back. Nothing is cached:
// every read asks the defaults afresh, so all windows sharing them agree. Main thread only.
class PluginPreferences : public QObject {
    Q_OBJECT

public:
    enum class Capability {
        network,
        gitWrite,
        terminalRun,
        commandQuery,
    };
    static constexpr Capability capabilities[] = {Capability::network, Capability::gitWrite, Capability::terminalRun,
                                                  Capability::commandQuery};

    // The stand-by window's own suite, so that its preferences never mix with a real window's.
    static QString detachedWindowSuite();
    // The defaults a window keeps these in: the standard domain, or the stand-by window's suite.
    static UserDefaults &defaultsForWindow(bool isDetachedWindow);
    // The key of a capability's map from plug-in id to granted fingerprint.
    static QString consentKey(Capability capability);

    // `userDirectory` is the user plug-in folder; while it is missing, `reconcile` forgets
    // nothing. `defaults` and `secrets` must outlive this.
    PluginPreferences(UserDefaults &defaults, QString userDirectory, PluginSecretStoring &secrets,
                      QObject *parent = nullptr);

    // The ids of switched-off plug-ins.
    QSet<QString> disabledIDs() const;
    void setDisabledIDs(const QSet<QString> &ids);
    void setKnownIDs(const QSet<QString> &ids);
    QSet<QString> knownIDs() const;

    // Plug-in id → granted fingerprint. A stored map with any value that is not a string reads
    // as empty (and is replaced at the next write).
    QHash<QString, QString> consents(Capability capability) const;

    // Whether the manifest asks for the capability and the grant matches its fingerprint now.
    bool allows(Capability capability, const PluginBundle &bundle) const;
    bool allowsNetwork(const PluginBundle &bundle) const { return allows(Capability::network, bundle); }
    bool allowsGitWrite(const PluginBundle &bundle) const { return allows(Capability::gitWrite, bundle); }
    bool allowsTerminalRun(const PluginBundle &bundle) const { return allows(Capability::terminalRun, bundle); }
    bool allowsCommandQuery(const PluginBundle &bundle) const { return allows(Capability::commandQuery, bundle); }

    // Grants the capability at the manifest's current fingerprint, or withdraws it, and
    // announces the change. Granting what the manifest does not ask for is stored all the same;
    // the test stays false until it asks.
    void setAllows(Capability capability, bool allowed, const PluginBundle &bundle);
    void setAllowsNetwork(bool allowed, const PluginBundle &bundle) { setAllows(Capability::network, allowed, bundle); }
    void setAllowsGitWrite(bool allowed, const PluginBundle &bundle) { setAllows(Capability::gitWrite, allowed, bundle); }
    void setAllowsTerminalRun(bool allowed, const PluginBundle &bundle)
    {
        setAllows(Capability::terminalRun, allowed, bundle);
    }
    void setAllowsCommandQuery(bool allowed, const PluginBundle &bundle)
    {
        setAllows(Capability::commandQuery, allowed, bundle);
    }

    // Removes one grant of a plug-in, silently (install and uninstall call these).
    void forget(Capability capability, const QString &pluginID);
    void forgetNetworkConsent(const QString &pluginID) { forget(Capability::network, pluginID); }
    void forgetGitConsent(const QString &pluginID) { forget(Capability::gitWrite, pluginID); }
    void forgetTerminalConsent(const QString &pluginID) { forget(Capability::terminalRun, pluginID); }
    void forgetCommandQueryConsent(const QString &pluginID) { forget(Capability::commandQuery, pluginID); }
    // All four, in the order of `capabilities`.
    void forgetConsents(const QString &pluginID);

    // Forgets the grants and credentials of every known plug-in that is not in `presentIDs`
    // (the ids a reload found, switched on or off). An id whose credentials could not be
    // removed stays known, so the next reload tries again; its grants are gone already.
    void reconcile(const QSet<QString> &presentIDs);

    // The defaults key of the switched-off plug-ins' ids.
    static QString switchedOffKey() { return QStringLiteral("disabledPluginIDs"); }
    // Switches a plug-in on or off; it keeps its grants and credentials either way. Then calls
    // the reload handler, if any, so the window loads or unloads it.
    void setEnabled(const QString &pluginID, bool enabled);
    void setReloadHandler(std::function<void()> reload) { m_reload = std::move(reload); }

signals:
    // A grant was given or withdrawn.
    void changed();

private:
    QSet<QString> idSet(const QString &key) const;
    void writeIDSet(const QSet<QString> &ids, const QString &key);
    void writeConsents(Capability capability, const QHash<QString, QString> &consents);

    UserDefaults &m_defaults;
    QString m_userDirectory;
    PluginSecretStoring &m_secrets;
    std::function<void()> m_reload;
};
