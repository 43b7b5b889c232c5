#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class AppUpdateChecker;
class QLabel;
class QPushButton;

// The Preferences row that names the running version, says when releases were last looked
// for, and offers "Check Now".
class UpdateCheckRow : public QWidget {
    Q_OBJECT

public:
    explicit UpdateCheckRow(AppUpdateChecker &updates, QWidget *parent = nullptr);

    // "Not checked yet", or "Last checked " and the time relative to `now` ("yesterday",
    // "3 hours ago").
    static QString lastCheckText(const std::optional<QDateTime> &lastCheck,
                                 const QDateTime &now = QDateTime::currentDateTime());

private:
    void rebuild();

    AppUpdateChecker &m_updates;
    QLabel *m_version;
    QLabel *m_lastCheck;
    QPushButton *m_checkNow;
};
