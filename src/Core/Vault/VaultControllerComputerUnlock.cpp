/*
 * Opens the vault with a key held in the computer's keyring, and stores or removes that key.
 * Unlocking runs as a chain: the vault file is read again, the person confirms their presence, a
 * worker reads the key, and accept() installs it. A stored key is paired with an entry in the user
 * defaults, which is written only after the store succeeded and dropped only after the removal
 * did. The callbacks of unlocking and storing do nothing once m_generation differs from the value
 * taken at the start.
 */
#include "Core/Vault/VaultController.h"

#include "Core/Vault/VaultComputerUnlock.h"
#include "Core/Vault/VaultControllerBackground.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultJson.h"
#include "Platform/UserDefaults.h"

// Unlocking with this computer's unlock item, and making or removing that item.

namespace {

using KeychainResult = std::expected<void, VaultKeychainError>;

} // namespace

void VaultController::unlockWithMac()
{
    if (!refreshBeforeUnlock())
        return;
    const std::optional<QUuid> localId = localID();
    if (!localId)
        return;
    // Stays set through both the prompt and the key read; a refused prompt clears it below,
    // otherwise readComputerKey() does.
    m_authenticating = true;
    setBusy(true);
    setError(std::nullopt);
    const QUuid started = m_generation;
    // The person is confirmed before the keyring hands the key out: the keyring gives it to any
    // program of the user's while it is open.
    m_computerUnlock->confirmPresence([this, started, id = *localId](KeychainResult present) {
        if (started != m_generation)
            return;
        if (!present) {
            m_authenticating = false;
            setError(present.error().message());
            // Cleared by hand, because this callback does not run through inBackground(), which
            // does it for its own work.
            setBusy(false);
            return;
        }
        readComputerKey(id);
    });
}

void VaultController::readComputerKey(const QUuid &localId)
{
    inBackground([unlock = m_computerUnlock, localId] { return unlock->read(localId); },
                 [this](std::expected<SecretBytes, VaultKeychainError> key) {
                     // Comes before the result is looked at, so that a failed read ends the
                     // authentication too.
                     m_authenticating = false;
                     if (!key) {
                         setError(key.error().message());
                         return;
                     }
                     // There are no notes at hand, so accept() decrypts them itself, and a key
                     // that does not fit the envelope comes back as its error.
                     if (const auto accepted = accept(*std::move(key), std::nullopt); !accepted)
                         fail(accepted.error());
                 });
}

void VaultController::enableMacUnlock()
{
    if (!m_key || !m_envelope || localID())
        return;
    const QUuid started = m_generation;
    m_computerUnlock->checkRegistered([this, started](KeychainResult registered) {
        // The key and envelope are tested again, since either may have gone by the time the answer
        // comes and *m_key is copied below.
        if (started != m_generation || !m_key || !m_envelope)
            return;
        if (!registered) {
            setError(registered.error().message());
            return;
        }
        const QUuid localId = QUuid::createUuid();
        // Taken before the work starts, so that the entry written later belongs to the vault the
        // key came from.
        const QString entry = localKey();
        setBusy(true);
        inBackground([unlock = m_computerUnlock, key = *m_key, localId] { return unlock->store(key, localId); },
                     [this, localId, entry](KeychainResult stored) {
                         if (!stored) {
                             setError(stored.error().message());
                             return;
                         }
                         defaults().setString(VaultJson::uuidText(localId), entry);
                         emit changed();
                     });
    });
}

void VaultController::disableMacUnlock()
{
    removeComputerUnlock([](bool) {});
}

// Calls done(true) when the item was removed or there was none to remove, and done(false) once the
// error is set. With nothing to remove, done runs before this returns; otherwise it runs later,
// from the finished signal. deleteVaultFile() relies on the answer and moves the file only after
// true.
void VaultController::removeComputerUnlock(std::function<void(bool removed)> done)
{
    const std::optional<QUuid> localId = localID();
    if (!localId || !m_envelope) {
        done(true);
        return;
    }
    const QString entry = localKey();
    // Removing is not voided by a lock: the person asked for the item to go, locked or not.
    auto *unlock = m_computerUnlock;
    auto *watcher = new QFutureWatcher<KeychainResult>(this);
    connect(watcher, &QFutureWatcher<KeychainResult>::finished, this, [this, watcher, entry, done = std::move(done)] {
        watcher->deleteLater();
        const KeychainResult removed = watcher->result();
        if (!removed) {
            setError(removed.error().message());
            done(false);
            return;
        }
        defaults().removeObject(entry);
        emit changed();
        done(true);
    });
    // Set after the connection is made, so that work which finishes at once is still reported.
    watcher->setFuture(QtConcurrent::run([unlock, id = *localId] { return unlock->remove(id); }));
}
