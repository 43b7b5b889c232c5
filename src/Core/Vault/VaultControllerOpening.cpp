/*
 * Brings a vault file into the controller and turns its sealed envelope into notes. load() leaves
 * the vault locked, while create() leaves a new one unlocked with no notes. unlock() reads the
 * file again, tries the credential on a worker and hands the key and notes to accept(), which
 * unlocking by computer uses too. openPanel(), load() and beginCreate() flush first and go no
 * further if that fails, so that unsaved edits are not left behind.
 */
#include "Core/Vault/VaultController.h"

#include "Core/Vault/VaultControllerBackground.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Window/FilePanelPresenter.h"

#include <QFile>
#include <QFileInfo>

// Opening, creating and unlocking.

namespace {

using Code = VaultError::Code;

const QString fileExtension = u"halvenorvault"_qs;

// What the worker hands back: the notes travel with the key, so that accept() need not decrypt
// them on the main thread.
struct Unlocked {
    SecretBytes key;
    QList<VaultNote> notes;
};

} // namespace

// Returns the raw bytes beside the decoded envelope, because the callers build m_file from the
// very bytes the envelope came from.
std::expected<VaultController::Read, VaultError> VaultController::readVault(const QString &path) const
{
    const QFileInfo info(path);
    // Turns away a file known to be too large before it is opened; the read below stays bounded
    // whatever size is reported here.
    if (info.exists() && info.size() > VaultCrypto::largestFile)
        return std::unexpected(VaultError::of(Code::fileTooLarge));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(VaultError::withMessage(Code::file, file.errorString()));
    // One byte past the limit tells a file that grew since its size was read.
    QByteArray bytes = file.read(VaultCrypto::largestFile + 1);
    // Tested before decoding, since a read that failed part way can still return some bytes.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(VaultError::withMessage(Code::file, file.errorString()));
    if (bytes.size() > VaultCrypto::largestFile)
        return std::unexpected(VaultError::of(Code::fileTooLarge));
    std::expected<VaultEnvelope, VaultError> envelope = VaultCrypto::decode(bytes);
    if (!envelope)
        return std::unexpected(envelope.error());
    return Read {std::move(bytes), *std::move(envelope)};
}

void VaultController::openPanel()
{
    if (!flush()) {
        show();
        return;
    }
    if (!presenters().filePanels)
        return;
    const QList<QUrl> chosen = presenters().filePanels->chooseFilesToOpen({u"Open Vault"_qs});
    // Letter case in the extension does not matter. Choosing nothing, several files or another
    // kind of file ends here without an error.
    if (chosen.size() != 1 || QFileInfo(chosen.constFirst().toLocalFile()).suffix().compare(fileExtension, Qt::CaseInsensitive) != 0)
        return;
    show();
    load(chosen.constFirst());
}

void VaultController::load(const QUrl &url)
{
    if (!flush()) {
        show();
        return;
    }
    // Read before lock(), so that a file that cannot be read or decoded leaves the present vault
    // open.
    std::expected<Read, VaultError> read = readVault(url.toLocalFile());
    if (!read) {
        fail(read.error());
        return;
    }
    lock();
    m_file.emplace(url.toLocalFile(), read->bytes);
    m_envelope = std::move(read->envelope);
    setLoaded(true);
    setCreating(false);
    setError(std::nullopt);
    s_isLive = true;
    emit changed();
}

void VaultController::beginCreate()
{
    if (!flush()) {
        show();
        return;
    }
    lock();
    setCreating(true);
    setCredential(QString());
    setConfirmation(QString());
    setError(std::nullopt);
}

void VaultController::create()
{
    if (m_credential != m_confirmation) {
        setError(u"The passwords do not match."_qs);
        return;
    }
    // VaultCrypto::create() tests this again; here it refuses a short password before the save
    // panel appears.
    if (VaultCrypto::characterCount(m_credential) < VaultCrypto::shortestPassword) {
        fail(VaultError::of(Code::password));
        return;
    }
    if (!presenters().filePanels)
        return;
    const std::optional<QUrl> chosen = presenters().filePanels->chooseSaveLocation(
        FilePanelPresenter::SavePanel(u"Private.halvenorvault"_qs, std::nullopt, QString(), fileExtension));
    if (!chosen)
        return;
    const QString path = chosen->toLocalFile();
    // exists() follows links and is false for one whose target is gone, so links are tested for
    // separately.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        setError(u"Choose a new filename to keep the existing vault safe."_qs);
        return;
    }
    setBusy(true);
    inBackground([password = m_credential] { return VaultCrypto::create(password); },
                 [this, path](std::expected<VaultCrypto::Created, VaultError> created) {
                     if (!created) {
                         fail(created.error());
                         return;
                     }
                     // Saved through a local object first: m_file, m_envelope and m_key change
                     // only once the new vault is on disk.
                     VaultFile file(path);
                     if (const auto saved = file.save(created->envelope); !saved) {
                         fail(saved.error());
                         return;
                     }
                     m_file.emplace(std::move(file));
                     m_envelope = created->envelope;
                     // Has to come before emplace(), or it would drop the new key instead of the
                     // old one.
                     forgetKey();
                     m_key.emplace(std::move(created->key));
                     setNotes(VaultEncodedNotes());
                     setSelection(std::nullopt);
                     setLoaded(true);
                     setUnlocked(true);
                     setCreating(false);
                     s_isLive = true;
                     setCredential(QString());
                     setConfirmation(QString());
                     setError(std::nullopt);
                     m_lastActivity = now();
                     emit changed();
                 });
}

// Makes the unlock work on what the file holds now, not on what load() once read. With unsaved
// changes the envelope in memory is ahead of the file, so it is kept. False means the read failed
// and the error is already reported. True does not promise an envelope, since nothing is read
// without m_file, so unlock() tests for one itself.
bool VaultController::refreshBeforeUnlock()
{
    if (m_dirty || !m_file)
        return true;
    // Copied out, because emplace() below destroys the VaultFile it comes from.
    const QString path = m_file->path();
    std::expected<Read, VaultError> read = readVault(path);
    if (!read) {
        fail(read.error());
        return false;
    }
    m_envelope = std::move(read->envelope);
    m_file.emplace(path, read->bytes);
    emit changed();
    return true;
}

void VaultController::unlock()
{
    if (!refreshBeforeUnlock() || !m_envelope)
        return;
    setBusy(true);
    setError(std::nullopt);
    inBackground(
        [envelope = *m_envelope, credential = m_credential, recovery = m_useRecovery]() -> std::expected<Unlocked, VaultError> {
            std::expected<SecretBytes, VaultError> key = VaultCrypto::unlock(envelope, credential, recovery);
            if (!key)
                return std::unexpected(key.error());
            std::expected<QList<VaultNote>, VaultError> notes = VaultCrypto::notes(envelope, *key);
            if (!notes)
                return std::unexpected(notes.error());
            return Unlocked {*std::move(key), *std::move(notes)};
        },
        [this](std::expected<Unlocked, VaultError> unlocked) {
            if (!unlocked) {
                fail(unlocked.error());
                return;
            }
            if (const auto accepted = accept(std::move(unlocked->key), std::move(unlocked->notes)); !accepted)
                fail(accepted.error());
        });
}

// Installs a key and its notes as the unlocked state. When notes are missing they are decrypted
// first, and a failure returns before any member has changed, so a key that does not fit leaves
// the vault locked. A caller that passes notes must have decrypted them with this same key.
std::expected<void, VaultError> VaultController::accept(SecretBytes key, std::optional<QList<VaultNote>> notes)
{
    if (!m_envelope)
        return {};
    if (!notes) {
        std::expected<QList<VaultNote>, VaultError> decrypted = VaultCrypto::notes(*m_envelope, key);
        if (!decrypted)
            return std::unexpected(decrypted.error());
        notes = *std::move(decrypted);
    }
    setNotes(VaultEncodedNotes(*notes));
    forgetKey();
    m_key.emplace(std::move(key));
    setUnlocked(true);
    setCredential(QString());
    setConfirmation(QString());
    // Selects the first note, or none when the list is empty.
    setSelection(notes->isEmpty() ? std::nullopt : std::optional(notes->constFirst().id));
    m_lastActivity = now();
    // Changes can still be waiting in the sealed envelope when the vault is unlocked again, so the
    // warning is put back instead of cleared.
    setError(m_dirty ? std::optional(u"Changes are held in memory only. Retry saving or save an encrypted backup before quitting."_qs)
                     : std::nullopt);
    return {};
}
