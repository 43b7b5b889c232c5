/*
 * Collects a password and its confirmation for two tasks, creating a vault or changing the
 * password of the open one. Each keystroke goes to the controller, which holds both texts;
 * `refresh` copies them back into the fields and picks the wording by task. `submit` therefore
 * passes no text along, and asks the controller again which task is under way.
 */
#include "Views/Vault/VaultPasswordForm.h"

#include "Core/Vault/VaultController.h"
#include "Views/Vault/VaultLook.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int formWidth = 530;
constexpr int formSymbolSize = 34;

QLineEdit *newPasswordField(const QString &placeholder, const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    return field;
}

// Setting the text also empties the field's undo, which would otherwise keep what was typed.
void followCredential(QLineEdit &field, const QString &text)
{
    // After a keystroke the controller already holds the field's text, so the comparison leaves
    // the field alone and the cursor where it is. It differs when the controller's text was
    // changed elsewhere, such as when it is cleared.
    if (field.text() != text)
        field.setText(text);
}

} // namespace

VaultPasswordForm::VaultPasswordForm(VaultController &vault, QWidget *parent)
    : QWidget(parent),
      m_vault(vault),
      m_heading(VaultLook::heading(QString(), this)),
      m_password(newPasswordField(tr("Vault password"), QStringLiteral("vaultNewPasswordField"), this)),
      m_confirmation(newPasswordField(tr("Confirm password"), QStringLiteral("vaultConfirmationField"), this)),
      m_busy(VaultLook::busyIndicator(this)),
      m_submit(VaultLook::prominent(QString(), this))
{
    setObjectName(QStringLiteral("vaultPasswordForm"));
    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    column->addWidget(VaultLook::symbol(QStringLiteral("lock.shield"), formSymbolSize, this), 0, Qt::AlignLeft);
    column->addWidget(m_heading);
    auto *rule = new QLabel(tr("Choose a separate password with at least 12 characters. You will use it to open the "
                               "vault on a new computer."),
                            this);
    rule->setWordWrap(true);
    column->addWidget(rule);
    column->addWidget(m_password);
    column->addWidget(m_confirmation);
    QLabel *hint = VaultLook::note(tr("You can enable system authentication and create a recovery key from the Security "
                                      "menu. Password changes do not change older backups."),
                                   this);
    hint->setFont(VaultLook::caption(hint->font()));
    column->addWidget(hint);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("vaultFormCancelButton"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_busy);
    m_submit->setObjectName(QStringLiteral("vaultFormSubmitButton"));
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(VaultLook::centredPage(column, formWidth, this));

    // `textEdited` is not emitted by `setText`, so filling a field from the controller does not
    // send the text back to it.
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_vault.setCredential(text); });
    connect(m_confirmation, &QLineEdit::textEdited, this, [this](const QString &text) { m_vault.setConfirmation(text); });
    // Return in the first field does not submit: the second is still to be typed.
    connect(m_confirmation, &QLineEdit::returnPressed, this, &VaultPasswordForm::submit);
    connect(m_submit, &QPushButton::clicked, this, &VaultPasswordForm::submit);
    connect(cancel, &QPushButton::clicked, this, &VaultPasswordForm::cancel);
    refresh();
}

void VaultPasswordForm::refresh()
{
    const bool changing = m_vault.isChangingPassword();
    // Disables both fields and buttons together, so the passwords cannot change and nothing is
    // submitted twice while the work runs.
    setEnabled(!m_vault.isBusy());
    m_heading->setText(changing ? tr("Change vault password") : tr("Create your private vault"));
    m_submit->setText(changing ? tr("Change Password") : tr("Create Vault…"));
    followCredential(*m_password, m_vault.credential());
    followCredential(*m_confirmation, m_vault.confirmation());
    m_busy->setVisible(m_vault.isBusy());
}

// Makes no check of its own: Return in the confirmation field arrives here even if the two texts
// differ, and it is the controller that judges them.
void VaultPasswordForm::submit()
{
    if (m_vault.isChangingPassword())
        m_vault.changePassword();
    else
        m_vault.create();
}

// Resets both tasks, since the same form serves either, and clears the passwords in the
// controller. The fields themselves are emptied, along with their undo, when `refresh` next runs.
void VaultPasswordForm::cancel()
{
    m_vault.setCreating(false);
    m_vault.setChangingPassword(false);
    m_vault.setCredential(QString());
    m_vault.setConfirmation(QString());
}
