/*
 * Keeps each note's JSON at the same index as the note, so an edit can reuse what has not changed.
 * An edit calls `with` on the current list, which yields a new list sharing the old encodings;
 * `pieces` then views that JSON in place, and `payload` joins it.
 */
#include "Core/Vault/VaultEncodedNotes.h"

#include "Core/Vault/VaultCipher.h"
#include "Platform/JsonWriter.h"

#include <QHash>

#include <cstring>

namespace {

// The keys, quotes and id around a note's title and text.
constexpr qsizetype jsonFrame = 96;

bool sameText(const QString &one, const QString &other)
{
    // A note carried over from the list before shares its text's memory: no need to read it.
    return (one.constData() == other.constData() && one.size() == other.size()) || one == other;
}

// A field that ends up in the JSON has to be compared here, or an edit to it would keep the old
// encoding.
bool isSame(const VaultNote &one, const VaultNote &other)
{
    return one.id == other.id && sameText(one.title, other.title) && sameText(one.text, other.text);
}

} // namespace

VaultEncodedNotes::VaultEncodedNotes(const QList<VaultNote> &notes) : VaultEncodedNotes(VaultEncodedNotes().with(notes)) {}

VaultEncodedNotes VaultEncodedNotes::with(const QList<VaultNote> &notes) const
{
    // With duplicate ids the last index wins; the comparison below still re-encodes a note that
    // differs from that entry.
    QHash<QUuid, qsizetype> known;
    for (qsizetype index = 0; index < m_notes.size(); ++index)
        known.insert(m_notes[index].id, index);
    VaultEncodedNotes changed;
    changed.m_notes = notes;
    changed.m_json.reserve(notes.size());
    for (const VaultNote &note : notes) {
        const auto found = known.constFind(note.id);
        const bool same = found != known.cend() && isSame(m_notes[*found], note);
        changed.m_json.append(same ? m_json[*found] : encode(note));
    }
    return changed;
}

QList<QByteArrayView> VaultEncodedNotes::pieces() const
{
    QList<QByteArrayView> pieces;
    // Three notes give 2 brackets, 3 notes and 2 commas: 7 views, or 2 * 3 + 1.
    pieces.reserve(2 * m_json.size() + 1);
    pieces.append("[");
    for (qsizetype index = 0; index < m_json.size(); ++index) {
        if (index > 0)
            pieces.append(",");
        pieces.append(m_json[index]->view());
    }
    pieces.append("]");
    return pieces;
}

SecretBytes VaultEncodedNotes::payload() const
{
    const QList<QByteArrayView> all = pieces();
    SecretBytes payload(VaultCipher::joinedSize(all));
    unsigned char *out = payload.data();
    for (const QByteArrayView piece : all) {
        std::memcpy(out, piece.data(), size_t(piece.size()));
        out += piece.size();
    }
    return payload;
}

void VaultEncodedNotes::clear()
{
    // JSON shared with another list lives on until that list drops it too.
    m_notes.clear();
    m_json.clear();
}

VaultEncodedNotes::Json VaultEncodedNotes::encode(const VaultNote &note)
{
    JsonWriter writer(JsonWriter::Layout::compact, false);
    // UTF-8 takes at most three bytes per UTF-16 unit; only control characters' escapes take more.
    writer.reserve(3 * (note.title.size() + note.text.size()) + jsonFrame);
    note.write(writer);
    QByteArray json = writer.take();
    auto secret = std::make_shared<const SecretBytes>(json);
    wipeBytes(json);
    return secret;
}
