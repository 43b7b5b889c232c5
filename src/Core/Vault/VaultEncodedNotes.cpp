#include "Core/Vault/VaultEncodedNotes.h"

#include "Platform/JsonWriter.h"

#include <QHash>

#include <cstring>

VaultEncodedNotes::VaultEncodedNotes(const QList<VaultNote> &notes) : VaultEncodedNotes(VaultEncodedNotes().with(notes)) {}

VaultEncodedNotes VaultEncodedNotes::with(const QList<VaultNote> &notes) const
{
    QHash<QUuid, qsizetype> known;
    for (qsizetype index = 0; index < m_notes.size(); ++index)
        known.insert(m_notes[index].id, index);
    VaultEncodedNotes changed;
    changed.m_notes = notes;
    changed.m_json.reserve(notes.size());
    for (const VaultNote &note : notes) {
        const auto found = known.constFind(note.id);
        const bool same = found != known.cend() && m_notes[*found] == note;
        changed.m_json.append(same ? m_json[*found] : encode(note));
    }
    return changed;
}

SecretBytes VaultEncodedNotes::payload() const
{
    qsizetype size = 2 + (m_json.isEmpty() ? 0 : m_json.size() - 1);
    for (const SecretBytes &json : m_json)
        size += json.size();
    SecretBytes payload(size);
    unsigned char *out = payload.data();
    *out++ = '[';
    for (qsizetype index = 0; index < m_json.size(); ++index) {
        if (index > 0)
            *out++ = ',';
        std::memcpy(out, m_json[index].data(), size_t(m_json[index].size()));
        out += m_json[index].size();
    }
    *out = ']';
    return payload;
}

void VaultEncodedNotes::clear()
{
    m_notes.clear();
    m_json.clear();
}

SecretBytes VaultEncodedNotes::encode(const VaultNote &note)
{
    JsonWriter writer(JsonWriter::Layout::compact, false);
    note.write(writer);
    QByteArray json = writer.take();
    SecretBytes secret(json);
    wipeBytes(json);
    return secret;
}
