/*
 * Shows the recovery key with buttons to save it or to confirm that it is kept. The screen stores
 * no key of its own beyond the label's text, which `refresh` takes from the controller. The
 * constructor does not call `refresh`, so the label is empty until the owner does.
 */
#include "Views/Vault/VaultRecoveryScreen.h"

#include "Core/Vault/VaultController.h"
#include "Views/Vault/VaultLook.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

namespace {

// Includes the page's padding of 30 on each side, which leaves 560 for the key and the text.
constexpr int recoveryWidth = 620;

} // namespace

VaultRecoveryScreen::VaultRecoveryScreen(VaultController &vault, QWidget *parent)
    : QWidget(parent), m_vault(vault), m_key(new QLabel(this))
{
    setObjectName(QStringLiteral("vaultRecoveryScreen"));
    auto *column = new QVBoxLayout;
    column->setSpacing(18);
    column->addWidget(VaultLook::heading(tr("Save your recovery key"), this));
    auto *about = new QLabel(tr("This key opens your vault if you forget its password. Keep it somewhere separate from the "
                                "vault and its backups."),
                             this);
    about->setWordWrap(true);
    column->addWidget(about);
    m_key->setObjectName(QStringLiteral("vaultRecoveryKey"));
    m_key->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_key->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Shows the key character for character; otherwise Qt would guess from the text whether to
    // read it as markup.
    m_key->setTextFormat(Qt::PlainText);
    m_key->setWordWrap(true);
    column->addWidget(m_key);
    column->addWidget(VaultLook::note(tr("It is only shown here once. Losing both your password and this key means losing "
                                         "access if no computer can still unlock the vault."),
                                      this));
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(tr("&Save Key to File…"), this);
    save->setObjectName(QStringLiteral("vaultSaveKeyButton"));
    // Only asks the controller to save; the showing is ended by the other button, so the person
    // can save and still copy the key.
    connect(save, &QPushButton::clicked, this, [this] { m_vault.saveRecovery(); });
    buttons->addWidget(save);
    buttons->addStretch(1);
    QPushButton *saved = VaultLook::prominent(tr("I Have Saved the Key"), this);
    saved->setObjectName(QStringLiteral("vaultKeySavedButton"));
    // Dropping the controller's display value is what marks the key as kept. No widget is hidden
    // or cleared here.
    connect(saved, &QPushButton::clicked, this, [this] { m_vault.setRecoveryDisplay(std::nullopt); });
    buttons->addWidget(saved);
    column->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(VaultLook::centredPage(column, recoveryWidth, this));
}

void VaultRecoveryScreen::refresh()
{
    // The only place the label's text is set, so it has to run whenever the controller's display
    // text changes, also when it is withdrawn.
    m_key->setText(m_vault.recoveryDisplayText());
}
