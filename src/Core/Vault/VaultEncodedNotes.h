#pragma once

#include "Core/Vault/VaultNote.h"
#include "Platform/SecretBytes.h"

#include <QList>

#include <memory>

// The notes of an unlocked vault beside each note's own JSON, so that a change to one note costs
// the encoding of that note alone: encoding every note again on each keystroke takes many times
// as long as sealing the result. The list's JSON is sealed from the pieces where they lie, never
// joined: joining would write, and then have to wipe, one more copy of every note per keystroke.
// The JSON is decrypted text and is wiped when dropped.
class VaultEncodedNotes {
public:
    VaultEncodedNotes() = default;
    explicit VaultEncodedNotes(const QList<VaultNote> &notes);

    const QList<VaultNote> &notes() const { return m_notes; }

    // `notes` with the JSON of every note that is unchanged from this list taken over, and the
    // others encoded.
    VaultEncodedNotes with(const QList<VaultNote> &notes) const;

    // The content box's plaintext as views, one after the other, of the brackets, the commas and
    // each note's JSON kept here: together the same bytes as `VaultNote::encodeList` of the
    // notes. Valid while this list lives unchanged.
    QList<QByteArrayView> pieces() const;
    // The same bytes joined.
    SecretBytes payload() const;

    // Forgets the notes and wipes their JSON.
    void clear();

private:
    using Json = std::shared_ptr<const SecretBytes>;

    static Json encode(const VaultNote &note);

    QList<VaultNote> m_notes;
    // Shared between the lists of one edit and the next, so that an unchanged note is neither
    // encoded nor copied again.
    QList<Json> m_json;
};
