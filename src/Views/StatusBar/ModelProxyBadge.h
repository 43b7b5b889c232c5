#pragma once

#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/NextTurn.h"
#include "Views/StatusBar/ModelProxyExplanation.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QToolButton;

// The status bar's switch of the model proxy that terminals share: a dot for its state and
// "Proxy". A click starts or stops it when its program is there; otherwise it explains what the
// proxy is and where to get it. It keeps no state beyond whether the explanation is open.
class ModelProxyBadge : public QWidget {
    Q_OBJECT

public:
    ModelProxyBadge(ProxySupervisor &proxy, AppSettings &settings, QWidget *parent = nullptr);

    // Green running, orange failed, yellow starting, the bar's secondary colour otherwise.
    QColor dotColour() const;
    // What the proxy is, then its state and what a click does.
    QString help() const;
    void click();

    QToolButton *button() const { return m_button; }
    // The explanation while it is open.
    ModelProxyExplanation *explanation() const { return m_explanation; }

protected:
    void changeEvent(QEvent *event) override;

private:
    bool isInstalled() const;
    void follow();
    void explain();

    ProxySupervisor &m_proxy;
    // The shared preferences can be replaced (tests do): the badge never reaches a dropped one.
    QPointer<AppSettings> m_settings;
    QWidget *m_divider = nullptr;
    QToolButton *m_button;
    QPointer<ModelProxyExplanation> m_explanation;
    NextTurn m_follow;
};
