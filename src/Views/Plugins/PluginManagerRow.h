#pragma once

#include "Core/Plugins/PluginBundle.h"

#include <QFrame>

#include <functional>

class PluginManager;
class QCheckBox;

// One installed plug-in in the manager sheet's list: its switch, name, version, badge and
// link, description, commands and what it may do, drawn from the manager as it is now.
// Clicking it selects it.
class PluginManagerRow : public QFrame {
    Q_OBJECT

public:
    PluginManagerRow(const PluginBundle &bundle, const PluginManager &plugins, bool enabled, QWidget *parent = nullptr);

    const PluginBundle &bundle() const { return m_bundle; }
    QCheckBox *toggle() const { return m_toggle; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    // The status line: the commands, "Registers no commands" or "Disabled".
    static QString status(const PluginManager &plugins, const PluginBundle &bundle, bool enabled);

signals:
    void chosen(const QString &pluginID);
    void switched(const QString &pluginID, bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *titleLine();

    PluginBundle m_bundle;
    QCheckBox *m_toggle;
    bool m_selected = false;
};
