/*
 * Builds the page shown while the vault is closed to use, and redraws it from the controller. The
 * constructor makes two parts once, one for a locked vault and one that offers to create a vault,
 * and refresh() shows one of them by whether a vault is loaded. What the person chooses or types
 * goes straight to the controller, and refresh() reads it back from there, so the controller holds
 * the state and the widgets only mirror it.
 */
#include "Views/Vault/VaultUnlockScreen.h"

#include "Core/Vault/VaultController.h"
#include "Views/Vault/VaultLook.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int unlockWidth = 530;
constexpr int unlockSymbolSize = 44;

} // namespace

VaultUnlockScreen::VaultUnlockScreen(VaultController &vault, QWidget *parent) : QWidget(parent), m_vault(vault)
{
    setObjectName(QStringLiteral("vaultUnlockScreen"));
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(VaultLook::symbol(QStringLiteral("lock.shield"), unlockSymbolSize, this), 0, Qt::AlignHCenter);
    m_heading = VaultLook::heading(QString(), this);
    m_heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_heading);
    // Both parts have to exist before the refresh() that ends the constructor: it writes to the
    // segments, the field, the system authentication button and the busy indicator, which
    // makeLockedPart() creates, and it shows or hides the two parts themselves.
    m_locked = makeLockedPart();
    m_welcome = makeWelcomePart();
    column->addWidget(m_locked);
    column->addWidget(m_welcome);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(VaultLook::centredPage(column, unlockWidth, this));
    refresh();
}

QWidget *VaultUnlockScreen::makeLockedPart()
{
    auto *part = new QWidget(this);
    auto *rows = new QVBoxLayout(part);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);

    auto *choice = new QHBoxLayout;
    choice->setSpacing(0);
    auto *label = new QLabel(tr("Unlock with"), part);
    choice->addWidget(label);
    choice->addSpacing(8);
    m_segments = new QButtonGroup(part);
    // The id given to each segment carries the choice: 1 is the recovery key and 0 the password.
    // The click handler below and refresh() rely on the same two numbers, so a change here has to
    // be made there too.
    for (const auto &[text, recovery] : {std::pair(tr("Vault password"), false), std::pair(tr("Recovery key"), true)}) {
        auto *segment = new QPushButton(text, part);
        segment->setCheckable(true);
        segment->setObjectName(recovery ? QStringLiteral("vaultRecoverySegment") : QStringLiteral("vaultPasswordSegment"));
        m_segments->addButton(segment, recovery ? 1 : 0);
        choice->addWidget(segment);
    }
    choice->addStretch(1);
    // idClicked comes from a click and not from setChecked(), so refresh() can check a segment
    // without sending the choice back to the controller.
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { m_vault.setUseRecovery(id == 1); });
    rows->addLayout(choice);

    m_field = new QLineEdit(part);
    m_field->setObjectName(QStringLiteral("vaultUnlockField"));
    // The echo mode also marks this field for VaultWindow::endEditing(), which empties the line
    // edits whose mode is not Normal.
    m_field->setEchoMode(QLineEdit::Password);
    // textEdited, unlike textChanged, is not emitted for setText(). With textChanged, a text
    // written by refresh() or emptied by endEditing() would come back to the controller as if it
    // had been typed.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_vault.setCredential(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_vault.unlock(); });
    rows->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    m_computerUnlock = new QPushButton(tr("System Authentication…"), part);
    m_computerUnlock->setObjectName(QStringLiteral("vaultComputerUnlockButton"));
    connect(m_computerUnlock, &QPushButton::clicked, this, [this] { m_vault.unlockWithMac(); });
    buttons->addWidget(m_computerUnlock);
    buttons->addStretch(1);
    m_busy = VaultLook::busyIndicator(part);
    buttons->addWidget(m_busy);
    QPushButton *unlock = VaultLook::prominent(tr("Unlock"), part);
    unlock->setObjectName(QStringLiteral("vaultUnlockButton"));
    connect(unlock, &QPushButton::clicked, this, [this] { m_vault.unlock(); });
    buttons->addWidget(unlock);
    rows->addLayout(buttons);

    QLabel *hint = VaultLook::note(
        tr("On a new computer, enter your vault password or recovery key, then enable computer unlock in Security."), part);
    hint->setFont(VaultLook::caption(hint->font()));
    rows->addWidget(hint);
    return part;
}

QWidget *VaultUnlockScreen::makeWelcomePart()
{
    auto *part = new QWidget(this);
    auto *rows = new QVBoxLayout(part);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    QLabel *text = VaultLook::note(tr("Documents and their names stay encrypted in a single portable file. Create a vault "
                                      "or open one you already have."),
                                   part);
    text->setAlignment(Qt::AlignHCenter);
    rows->addWidget(text);
    QPushButton *create = VaultLook::prominent(tr("Create Vault…"), part);
    create->setObjectName(QStringLiteral("vaultWelcomeCreateButton"));
    connect(create, &QPushButton::clicked, this, [this] { m_vault.beginCreate(); });
    rows->addWidget(create, 0, Qt::AlignHCenter);
    return part;
}

// Safe to call at any time after construction, since it only copies state to the widgets. The
// field is written only when its text differs from the credential, so a refresh that follows the
// person's own typing leaves the caret and the undo history alone.
void VaultUnlockScreen::refresh()
{
    const bool loaded = m_vault.isLoaded();
    // Disabling the whole screen covers its children too, and a disabled field loses the keyboard.
    // VaultView gives it back once the work ends.
    setEnabled(!m_vault.isBusy());
    m_heading->setText(loaded ? tr("Your vault is locked") : tr("A private place for your text"));
    m_locked->setVisible(loaded);
    m_welcome->setVisible(!loaded);
    // The button group is exclusive, Qt's default, so checking one segment unchecks the other.
    m_segments->button(m_vault.useRecovery() ? 1 : 0)->setChecked(true);
    m_field->setPlaceholderText(m_vault.useRecovery() ? tr("Recovery key") : tr("Vault password"));
    // Setting the text also empties the field's undo, which would otherwise keep what was typed.
    if (m_field->text() != m_vault.credential())
        m_field->setText(m_vault.credential());
    // Offered only while the controller has a local ID; otherwise the password and the recovery
    // key are the ways in.
    m_computerUnlock->setVisible(m_vault.localID().has_value());
    m_busy->setVisible(m_vault.isBusy());
}
