/*
 * Takes changes to the note list and carries them to the vault file in two stages. Edits,
 * additions and deletions each build a whole new list for saveNotes(), which seals it into the
 * envelope in memory and starts m_pendingSave. flush() writes that envelope to the file. In
 * between, m_dirty tells that memory is ahead of the file, and a failed write leaves it set.
 */
#include "Core/Vault/VaultController.h"

#include "Core/Vault/VaultCrypto.h"
#include "Core/Window/AlertPresenter.h"

// Changing the notes and writing them.

namespace {

const QString heldInMemory = u"Changes are held in memory only. "_qs;

} // namespace

void VaultController::saveNotes(const QList<VaultNote> &notes)
{
    if (!m_envelope || !m_key)
        return;
    VaultEncodedNotes encoded = m_notes.with(notes);
    // Sealed on a copy, so that a list too large to seal leaves both the envelope and the notes at
    // their former state.
    VaultEnvelope sealed = *m_envelope;
    if (const auto updated = VaultCrypto::updateEncoded(sealed, encoded.pieces(), *m_key); !updated) {
        fail(updated.error());
        return;
    }
    m_envelope = std::move(sealed);
    setNotes(std::move(encoded));
    setDirty(true);
    m_lastActivity = now();
    m_pendingSave.start();
}

bool VaultController::flush()
{
    m_pendingSave.stop();
    // Nothing to write counts as success; callers read false as a failed save and stop.
    if (!m_dirty || !m_envelope || !m_file)
        return true;
    if (const auto saved = m_file->save(*m_envelope); !saved) {
        setError(heldInMemory + saved.error().description());
        return false;
    }
    setDirty(false);
    setError(std::nullopt);
    return true;
}

void VaultController::edit(const QUuid &id, const std::optional<QString> &title, const std::optional<QString> &text)
{
    // The note view reports its own emptying as an edit; that is not the person's.
    if (m_clearingEditor)
        return;
    QList<VaultNote> changed = notes();
    const auto found = std::find_if(changed.begin(), changed.end(), [&](const VaultNote &note) { return note.id == id; });
    if (found == changed.end())
        return;
    // An absent title or text leaves that field alone, while an empty string clears it.
    if (title)
        found->title = *title;
    if (text)
        found->text = *text;
    saveNotes(changed);
}

void VaultController::addNote()
{
    const VaultNote note {QUuid::createUuid(), u"Untitled"_qs, QString()};
    saveNotes(QList<VaultNote> {note} + notes());
    setSelection(note.id);
}

void VaultController::deleteNote()
{
    if (!m_selection)
        return;
    Alert alert;
    alert.messageText = u"Delete this vault document?"_qs;
    alert.informativeText = u"This cannot be undone. Earlier backups may still contain it."_qs;
    alert.buttons = {u"Cancel"_qs, u"Delete"_qs};
    alert.defaultButton = 0;
    if (!presenters().alerts || presenters().alerts->present(alert) != 1)
        return;
    QList<VaultNote> kept = notes();
    kept.removeIf([&](const VaultNote &note) { return note.id == *m_selection; });
    saveNotes(kept);
    // Taken from notes() and not from kept: if sealing failed the old list still stands, and the
    // selection has to name a note in it.
    setSelection(notes().isEmpty() ? std::nullopt : std::optional(notes().constFirst().id));
}
