/*
 * Seals the vault's content key anew under another password or another recovery key; the content
 * key itself stays the same, so the notes need no new sealing. A password change is derived on a
 * worker from copies, and its result is then put into the live envelope. A recovery key is made
 * directly, on a copy of the envelope that replaces the live one. Both mark the vault dirty and
 * flush at once.
 */
#include "Core/Vault/VaultController.h"

#include "Core/Vault/VaultControllerBackground.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Window/AlertPresenter.h"

// Changing what opens the vault: its password and its recovery key.

namespace {

// The password's new wrapping of the content key, derived off the main thread.
struct PasswordBox {
    QByteArray salt;
    quint32 rounds = 0;
    QByteArray passwordKey;
};

QByteArray recoveryKeyFile(const QString &key)
{
    return (u"Halvenor vault recovery key\nKeep this separate from your vault and its backups.\n\n"_qs + key + u'\n').toUtf8();
}

} // namespace

void VaultController::setChangingPassword(bool changing)
{
    assign(m_changingPassword, changing, &VaultController::changingPasswordChanged);
}

void VaultController::changePassword()
{
    if (m_credential != m_confirmation) {
        setError(u"The passwords do not match."_qs);
        return;
    }
    if (!m_envelope || !m_key)
        return;
    setBusy(true);
    inBackground(
        [envelope = *m_envelope, key = *m_key, password = m_credential]() mutable -> std::expected<PasswordBox, VaultError> {
            if (const auto changed = VaultCrypto::changePassword(envelope, key, password); !changed)
                return std::unexpected(changed.error());
            // changePassword() altered the lambda's own copy of the envelope, and only the three
            // fields it changed travel back.
            return PasswordBox {envelope.salt, envelope.rounds, envelope.passwordKey};
        },
        [this](std::expected<PasswordBox, VaultError> box) {
            if (!box) {
                fail(box.error());
                return;
            }
            if (!m_envelope)
                return;
            // Only the password's fields: notes sealed while the key was derived stay.
            m_envelope->salt = box->salt;
            m_envelope->rounds = box->rounds;
            m_envelope->passwordKey = box->passwordKey;
            setDirty(true);
            // After a failed write the form keeps what was typed. The envelope already holds the
            // new box and stays dirty, so a later flush() can write it.
            if (!flush())
                return;
            setChangingPassword(false);
            setCredential(QString());
            setConfirmation(QString());
        });
}

void VaultController::recovery()
{
    if (!m_envelope || !m_key)
        return;
    if (hasRecovery()) {
        Alert alert;
        alert.messageText = u"Replace the recovery key?"_qs;
        alert.informativeText = u"The old key will stop opening this vault. It may still open older backups."_qs;
        alert.buttons = {u"Cancel"_qs, u"Replace"_qs};
        alert.defaultButton = 0;
        // Buttons count from zero, so 1 is Replace. With no presenter to ask, the old key stays.
        if (!presenters().alerts || presenters().alerts->present(alert) != 1)
            return;
    }
    // Worked on as a copy, so that a failure leaves m_envelope and its present recovery key as
    // they were.
    VaultEnvelope copy = *m_envelope;
    std::expected<QString, VaultError> key = VaultCrypto::replaceRecovery(copy, *m_key);
    if (!key) {
        fail(key.error());
        return;
    }
    m_envelope = std::move(copy);
    setDirty(true);
    flush();
    assign(m_recoveryDisplay, std::optional(*std::move(key)), &VaultController::recoveryDisplayChanged);
    emit changed();
}

void VaultController::saveRecovery()
{
    if (!m_recoveryDisplay)
        return;
    const std::optional<QString> path = chooseSaveLocation(u"Halvenor Recovery Key.txt"_qs, QString(), u"txt"_qs);
    if (!path)
        return;
    // The extension catches vaults that are not open now, and the path catches the open one
    // whatever its name.
    if (hasVaultExtension(*path) || isOpenVaultFile(*path)) {
        setError(u"Save the recovery key separately from your vault."_qs);
        return;
    }
    // The last argument marks the bytes as secret, which gives a newly made file mode 0600.
    if (const auto written = writeChosen(*path, recoveryKeyFile(*m_recoveryDisplay), true); !written)
        setError(written.error());
}
