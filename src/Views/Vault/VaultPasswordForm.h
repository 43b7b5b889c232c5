#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class VaultController;

// The form for a new vault's password, and for a new password of the open one: two fields,
// Return in the second submits, Cancel leaves without touching the vault. The matching and
// the length rule are the controller's.
class VaultPasswordForm : public QWidget {
    Q_OBJECT

public:
    explicit VaultPasswordForm(VaultController &vault, QWidget *parent = nullptr);

    void refresh();
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmationField() const { return m_confirmation; }

private:
    void submit();
    void cancel();

    VaultController &m_vault;
    QLabel *m_heading;
    QLineEdit *m_password;
    QLineEdit *m_confirmation;
    QProgressBar *m_busy;
    QPushButton *m_submit;
};
