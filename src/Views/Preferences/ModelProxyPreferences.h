#pragma once

#include "Core/Proxy/ProxyConfiguration.h"

#include <QWidget>

class AppSettings;
class ProxySupervisor;
class QLabel;
class QLineEdit;

// The model-proxy group of the Terminal tab: whether the proxy runs with the terminals, where
// its program and configuration are, and what the supervisor reports now.
class ModelProxyPreferences : public QWidget {
    Q_OBJECT

public:
    ModelProxyPreferences(AppSettings &settings, ProxySupervisor &proxy, QWidget *parent = nullptr);

    // The proxy's default location in the current user's home folder.
    static ProxyConfiguration detected();

protected:
    // The status colour is mixed from the window's: it follows a switch to light or dark.
    void changeEvent(QEvent *event) override;

private:
    // A path field that keeps its text in the store once editing ends (Return or leaving the
    // field), so that no half-typed path is ever taken up.
    QLineEdit *pathField(const QString &key, const QString &placeholder, const QString &(AppSettings::*get)() const,
                         void (AppSettings::*set)(const QString &), void (AppSettings::*changed)(const QString &));
    void showState();

    AppSettings &m_settings;
    ProxySupervisor &m_proxy;
    QLabel *m_status;
};
