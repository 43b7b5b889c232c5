#include "Core/Vault/VaultController.h"

#include "Core/TextFiles/FileKind.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Core/Vault/VaultControllerBackground.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileOperations.h"

#include <QDir>
#include <QFileInfo>

// Moving text and the whole vault between the vault and files the person chose.

namespace {

using Code = VaultError::Code;

const QString vaultFileSuffix = u"halvenorvault"_qs;

QString chosenFileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Where `path` leads once every link is followed; for a file not there yet, its folder's
// place and its name, so that a new name beside a link to the vault is told apart from it.
QString withLinksFollowed(const QString &path)
{
    const QFileInfo info(path);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

} // namespace

bool VaultController::hasVaultExtension(const QString &path)
{
    return QFileInfo(path).suffix().compare(vaultFileSuffix, Qt::CaseInsensitive) == 0;
}

bool VaultController::isOpenVaultFile(const QString &path) const
{
    return m_file && withLinksFollowed(path) == withLinksFollowed(m_file->path());
}

std::optional<QString> VaultController::chooseSaveLocation(const QString &name, const QString &message,
                                                           const QString &extension) const
{
    if (!presenters().filePanels)
        return std::nullopt;
    const std::optional<QUrl> chosen =
        presenters().filePanels->chooseSaveLocation(FilePanelPresenter::SavePanel(name, std::nullopt, message, extension));
    if (!chosen || !chosen->isLocalFile())
        return std::nullopt;
    return chosen->toLocalFile();
}

// A file that holds a secret in the clear is made for its owner alone; one the person chose to
// overwrite keeps the permissions they gave it.
std::expected<void, QString> VaultController::writeChosen(const QString &path, QByteArrayView bytes, bool secret)
{
    AtomicFile::Options options;
    if (secret && !QFileInfo(path).exists())
        options.mode = 0600;
    if (const auto written = AtomicFile::write(path, bytes, options); !written)
        return std::unexpected(u"The file “%1” couldn’t be saved: %2"_qs.arg(chosenFileName(path), written.error().message));
    return {};
}

std::expected<QString, VaultError> VaultController::readImport(const QString &path)
{
    const auto tooLarge = [] { return VaultError::withMessage(Code::fileTooLarge, u"Choose a text file of at most 8 MiB."_qs); };
    const QFileInfo info(path);
    const qint64 size = info.size();
    if (info.isFile() && size > VaultCrypto::largestFile)
        return std::unexpected(tooLarge());
    // Refuses pipes, devices and folders before reading a byte.
    std::expected<QByteArray, TextFileError> bytes = TextFileIO::readContents(path);
    if (!bytes)
        return std::unexpected(VaultError::withMessage(Code::file, bytes.error().message));
    if (bytes->size() > VaultCrypto::largestFile)
        return std::unexpected(tooLarge());
    // A file still being written would make a note of half of it.
    if (bytes->size() != size)
        return std::unexpected(VaultError::withMessage(
            Code::file, u"“%1” changed while it was read. Import it once nothing is writing to it."_qs.arg(chosenFileName(path))));
    const auto notText = [] { return VaultError::withMessage(Code::invalid, u"Choose a UTF-8 text file."_qs); };
    if (FileKind::contents(QByteArrayView(*bytes).first(std::min<qsizetype>(bytes->size(), FileKind::sniffLimit)))
        == FileKind::binary)
        return std::unexpected(notText());
    std::optional<QString> text = TextFileIO::decodeStrictly(*bytes, TextEncoding::utf8());
    if (!text)
        return std::unexpected(notText());
    return *std::move(text);
}

void VaultController::importText()
{
    if (!presenters().filePanels)
        return;
    const QList<QUrl> chosen = presenters().filePanels->chooseFilesToOpen(
        {u"Import a UTF-8 text file. The original and its existing backups stay outside the vault."_qs});
    if (chosen.size() != 1 || !chosen.constFirst().isLocalFile())
        return;
    const QString path = chosen.constFirst().toLocalFile();
    // Reading and checking up to 8 MiB takes longer than a frame.
    setBusy(true);
    inBackground([path] { return readImport(path); }, [this, path](std::expected<QString, VaultError> text) {
        if (!text) {
            fail(text.error());
            return;
        }
        const VaultNote note {QUuid::createUuid(), chosenFileName(path), *std::move(text)};
        saveNotes(QList<VaultNote> {note} + notes());
        if (std::any_of(notes().cbegin(), notes().cend(), [&](const VaultNote &kept) { return kept.id == note.id; }))
            setSelection(note.id);
    });
}

void VaultController::exportText()
{
    if (!m_selection)
        return;
    const auto found = std::find_if(notes().cbegin(), notes().cend(), [&](const VaultNote &note) { return note.id == *m_selection; });
    if (found == notes().cend())
        return;
    const QString text = found->text;
    const std::optional<QString> path =
        chooseSaveLocation(found->title.section(u'/', -1), u"Export an unencrypted copy. Anyone with access to this file can read it."_qs, QString());
    if (!path)
        return;
    if (hasVaultExtension(*path) || isOpenVaultFile(*path)) {
        setError(u"Choose a text filename, not a vault filename."_qs);
        return;
    }
    if (const auto written = writeChosen(*path, text.toUtf8(), true); !written)
        setError(written.error());
}

void VaultController::backup()
{
    flush();
    if (!m_envelope)
        return;
    const VaultEnvelope copy = *m_envelope;
    const std::optional<QString> path = chooseSaveLocation(u"Vault Backup.halvenorvault"_qs, QString(), vaultFileSuffix);
    if (!path)
        return;
    if (isOpenVaultFile(*path)) {
        setError(u"Choose a different file for your backup."_qs);
        return;
    }
    // Sealed, so it needs no narrowing; a new one is still made for its owner alone.
    if (const auto written = writeChosen(*path, copy.toJson(), true); !written) {
        setError(written.error());
        return;
    }
    if (m_dirty)
        switchToBackup(*path);
}

// The last write of the vault's own file failed; the backup holds those changes, so later
// writes go there and are compared with what it now holds.
void VaultController::switchToBackup(const QString &path)
{
    std::expected<Read, VaultError> read = readVault(path);
    if (!read) {
        fail(read.error());
        return;
    }
    m_file.emplace(path, read->bytes);
    setDirty(false);
    setError(std::nullopt);
    emit changed();
}

void VaultController::deleteVault()
{
    if (!m_unlocked || !m_file)
        return;
    Alert alert;
    alert.messageText = u"Delete “%1”?"_qs.arg(chosenFileName(m_file->path()));
    alert.informativeText = u"The vault file moves to the Trash, and this computer's unlock for it is removed. Backups and "
                            "copies elsewhere are untouched — their password and recovery key still open them."_qs;
    alert.buttons = {u"Cancel"_qs, u"Move to Trash"_qs};
    alert.defaultButton = 0;
    if (!presenters().alerts || presenters().alerts->present(alert) != 1)
        return;
    deleteVaultFile(QUrl::fromLocalFile(m_file->path()));
}

void VaultController::deleteVaultFile(const QUrl &url)
{
    const QString path = url.toLocalFile();
    removeComputerUnlock([this, path](bool removed) {
        if (!removed)
            return;
        // Clean, so that the lock after the move writes nothing back into the trashed file.
        const bool wasDirty = m_dirty;
        m_pendingSave.stop();
        setDirty(false);
        if (const auto trashed = FileOperations::moveToTrash(path); !trashed) {
            // The file stays, and so must the edits not yet written to it.
            setDirty(wasDirty);
            if (wasDirty)
                m_pendingSave.start();
            setError(u"Could not move “%1” to the Trash. %2"_qs.arg(chosenFileName(path), trashed.error().message));
            return;
        }
        lock();
        m_file.reset();
        m_envelope.reset();
        setLoaded(false);
        setError(std::nullopt);
        emit changed();
    });
}
