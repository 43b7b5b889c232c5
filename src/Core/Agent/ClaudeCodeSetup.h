#pragma once

#include <QObject>
#include <QString>

class UserDefaults;
class WindowAlertPresenter;

// A window's offer to set up the Claude Code integration, and the set-up itself: asked for,
// written into the agent's own configuration in the home folder (ClaudeCodeIntegration), and
// offered by the terminal panel while it is missing and was not declined.
class ClaudeCodeSetup : public QObject {
    Q_OBJECT

public:
    // Set once the user declined the offer: one key for every window, in the standard domain.
    static inline const QString declinedKey = QStringLiteral("claudeCodeSetupDeclined");

    // `defaults` are the window's own; `alerts` asks and tells the user.
    ClaudeCodeSetup(UserDefaults &defaults, WindowAlertPresenter &alerts, QObject *parent = nullptr);

    bool offers() const { return m_offers; }
    void setOffers(bool offers);
    // Stores the refusal for every window and withdraws the offer.
    void decline();
    // Offered while the agent's folder exists in the home folder, the integration is not complete
    // there and the offer was not declined. Checked away from the main thread; the answer follows
    // on a later turn, only the latest check's counting.
    void refreshOffer();
    // Asks, then writes the hook, the bridge and their entries, or brings installed scripts up to
    // date, and tells how it went. Ends by refreshing the offer.
    void setUp();

signals:
    void offersChanged();

private:
    void bringUpToDate(const QString &folder);
    void install(const QString &folder);
    void presentInformation(const QString &title, const QString &detail);

    UserDefaults &m_defaults;
    WindowAlertPresenter &m_alerts;
    bool m_offers = false;
    quint64 m_offerChecks = 0;
};
