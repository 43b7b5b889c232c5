#pragma once

#include <QWidget>

class QLabel;
class VaultController;

// A new recovery key, shown once for the person to keep: they can save it to a file, and say
// they have kept it, which ends the showing.
class VaultRecoveryScreen : public QWidget {
    Q_OBJECT

public:
    explicit VaultRecoveryScreen(VaultController &vault, QWidget *parent = nullptr);

    void refresh();

private:
    VaultController &m_vault;
    QLabel *m_key;
};
