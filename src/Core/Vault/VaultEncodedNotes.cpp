#include "Core/Vault/VaultEncodedNotes.h"

#include "Platform/JsonWriter.h"

#include <QHash>

#include <cstring>

namespace {

bool sameText(const QString &one, const QString &other)
{
    // A note carried over from the list before shares its text's memory: no need to read it.
    return (one.constData() == other.constData() && one.size() == other.size()) || one == other;
}

bool isSame(const VaultNote &one, const VaultNote &other)
{
    return one.id == other.id && sameText(one.title, other.title) && sameText(one.text, other.text);
}

} // namespace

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
        const bool same = found != known.cend() && isSame(m_notes[*found], note);
        changed.m_json.append(same ? m_json[*found] : encode(note));
    }
    return changed;
}

SecretBytes VaultEncodedNotes::payload() const
{
    qsizetype size = 2 + (m_json.isEmpty() ? 0 : m_json.size() - 1);
    for (const Json &json : m_json)
        size += json->size();
    SecretBytes payload(size);
    unsigned char *out = payload.data();
    *out++ = '[';
    for (qsizetype index = 0; index < m_json.size(); ++index) {
        if (index > 0)
            *out++ = ',';
        std::memcpy(out, m_json[index]->data(), size_t(m_json[index]->size()));
        out += m_json[index]->size();
    }
    *out = ']';
    return payload;
}

void VaultEncodedNotes::clear()
{
    m_notes.clear();
    m_json.clear();
}

VaultEncodedNotes::Json VaultEncodedNotes::encode(const VaultNote &note)
{
    JsonWriter writer(JsonWriter::Layout::compact, false);
    note.write(writer);
    QByteArray json = writer.take();
    auto secret = std::make_shared<const SecretBytes>(json);
    wipeBytes(json);
    return secret;
}
