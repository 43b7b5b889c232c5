#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class VaultController;

// The bar across the top of the vault window: whether the vault is open and saved, and the
// buttons to back it up, open or create another, and lock it.
class VaultHeader : public QWidget {
    Q_OBJECT

public:
    explicit VaultHeader(VaultController &vault, QWidget *parent = nullptr);

    void refresh();

private:
    VaultController &m_vault;
    QLabel *m_icon;
    QLabel *m_saveState;
    QPushButton *m_backUp;
    QPushButton *m_lock;
    bool m_shownUnlocked = false;
};
