#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class VaultController;

// The screen of a locked vault: the choice of password or recovery key, the field and the
// buttons that unlock; with no vault open, the welcome that offers to create one.
class VaultUnlockScreen : public QWidget {
    Q_OBJECT

public:
    explicit VaultUnlockScreen(VaultController &vault, QWidget *parent = nullptr);

    // Shows what the controller holds now.
    void refresh();
    QLineEdit *field() const { return m_field; }

private:
    QWidget *makeLockedPart();
    QWidget *makeWelcomePart();

    VaultController &m_vault;
    QLabel *m_heading = nullptr;
    QWidget *m_locked = nullptr;
    QWidget *m_welcome = nullptr;
    QButtonGroup *m_segments = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_computerUnlock = nullptr;
    QProgressBar *m_busy = nullptr;
};
