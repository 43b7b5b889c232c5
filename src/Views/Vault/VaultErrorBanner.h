#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;
class VaultController;

// The vault's message of the moment across the window, above whatever screen shows: its text
// can be selected and copied; "Retry Save" while changes are not on disk; a close button. It
// stays usable while the vault is busy.
class VaultErrorBanner : public QFrame {
    Q_OBJECT

public:
    explicit VaultErrorBanner(VaultController &vault, QWidget *parent = nullptr);

    void refresh();

private:
    VaultController &m_vault;
    QLabel *m_message;
    QPushButton *m_retry;
};
