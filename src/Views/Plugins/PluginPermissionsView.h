#pragma once

#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginPreferences.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>
#include <utility>

class PluginManager;
class QCheckBox;
class QLineEdit;
class QVBoxLayout;

// What one plug-in may do beyond its sandbox, where the user grants it: a switch per
// capability its manifest asks for, written straight to the window's consents, and a row per
// credential it declares, whose key goes to the credential store and nowhere else. A key being
// typed lives only in its field; it is emptied once saved and wiped when the panel goes. The
// plug-in itself never sees any of it. Main thread only.
class PluginPermissionsView : public QFrame {
    Q_OBJECT

public:
    PluginPermissionsView(PluginBundle bundle, PluginManager &plugins, QWidget *parent = nullptr);
    ~PluginPermissionsView() override;

    const PluginBundle &bundle() const { return m_bundle; }
    // The text of the last failed credential operation, shown under every credential row.
    const std::optional<QString> &failure() const { return m_failure; }
    // What Tab goes through, in order: the switches, then each credential's field and buttons.
    QList<QWidget *> focusOrder() const;

signals:
    // The credential rows were made again: their widgets are new.
    void rowsRebuilt();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addConsentBlocks(QVBoxLayout &layout);
    void showConsents();
    // Makes every credential row again from the store, keeping what is typed in the others.
    void rebuildSecretRows(const std::optional<QString> &emptied = std::nullopt);
    QWidget *secretRow(const PluginSecret &secret, const QString &typed);
    void save(const PluginSecret &secret);
    void clear(const PluginSecret &secret);
    void wipeFields();

    PluginBundle m_bundle;
    QPointer<PluginManager> m_plugins;
    QList<std::pair<PluginPreferences::Capability, QCheckBox *>> m_switches;
    QWidget *m_secretRows = nullptr;
    QHash<QString, QPointer<QLineEdit>> m_fields;
    std::optional<QString> m_failure;
};
