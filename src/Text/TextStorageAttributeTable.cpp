/*
 * Keeps the dictionaries in a vector whose index is the id, with a multi-hash from content hash to
 * id for finding an equal one. Non-empty dictionaries enter through intern; withValue and merged
 * look in their remembered answers first, and otherwise change a copy of an entry and intern that.
 * Those answers are themselves ids, so clear and compact, which give ids a new meaning, must drop
 * them. After compact, an id held outside has to be mapped through the vector it returns.
 */
#include "Text/TextStorageAttributeTable.h"

#include <QMetaType>

#include <cstring>

TextStorageAttributeTable::TextStorageAttributeTable()
{
    clear();
}

void TextStorageAttributeTable::clear()
{
    m_entries.clear();
    // The empty dictionary must be the first entry: intern answers emptyId for an empty one
    // without looking it up.
    m_entries.emplace_back();
    m_byHash.clear();
    m_byHash.insert(hashOf(m_entries.front()), emptyId);
    m_compactionThreshold = 4096;
    forgetAnswers();
}

void TextStorageAttributeTable::forgetAnswers()
{
    for (RecentEntry &entry : m_recent)
        entry = RecentEntry{};
    m_recentNext = 0;
    m_valueAnswers.clear();
    m_valueAnswersNext = 0;
    m_mergeValid = false;
    m_mergeAnswers.clear();
}

size_t TextStorageAttributeTable::hashOf(const TextAttributes &attributes)
{
    // Values of types without a hash of their own (colours, fonts) contribute their type and,
    // where Qt can print them, their text; equal dictionaries always hash alike, and the
    // rare collision is settled by comparing the dictionaries.
    size_t seed = 0;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        seed = qHashMulti(seed, it.key(), it.value().metaType().id());
        const QVariant &value = it.value();
        switch (value.metaType().id()) {
        case QMetaType::QString:
            seed = qHashMulti(seed, value.toString());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            seed = qHashMulti(seed, value.toLongLong());
            break;
        case QMetaType::Double:
            seed = qHashMulti(seed, value.toDouble());
            break;
        default:
            if (value.canConvert<QString>())
                seed = qHashMulti(seed, value.toString());
            break;
        }
    }
    return seed;
}

TextStorageAttributeTable::Id TextStorageAttributeTable::intern(const TextAttributes &attributes)
{
    if (attributes.isEmpty())
        return emptyId;
    for (const RecentEntry &entry : m_recent) {
        // Compares the data pointer, not the content. The slot's own copy keeps that data alive,
        // and a caller that changes its dictionary detaches from it, so a match still has the
        // content that was interned.
        if (entry.id != emptyId && entry.attributes.isSharedWith(attributes))
            return entry.id;
    }
    const size_t hash = hashOf(attributes);
    Id found = emptyId;
    bool known = false;
    // Equal hashes sit next to each other in a multi-hash, so the walk ends at the first other
    // key.
    for (auto it = m_byHash.constFind(hash); it != m_byHash.cend() && it.key() == hash; ++it) {
        if (m_entries[it.value()] == attributes) {
            found = it.value();
            known = true;
            break;
        }
    }
    if (!known) {
        found = Id(m_entries.size());
        m_entries.push_back(attributes);
        m_byHash.insert(hash, found);
    }
    m_recent[m_recentNext] = RecentEntry{attributes, found};
    m_recentNext = (m_recentNext + 1) % recentCount;
    return found;
}

TextStorageAttributeTable::ValueAnswers &TextStorageAttributeTable::valueAnswers(const QString &key, const QVariant &value)
{
    // A highlighter hands over copies of a few theme colours: first look for the very same
    // bits (a copy is bitwise equal to its original, and equal bits are an equal value), and only
    // then compare values, which costs a call through the type's comparison per slot.
    const QMetaType type = value.metaType();
    const size_t size = size_t(type.sizeOf());
    for (ValueAnswers &slot : m_valueAnswers) {
        // An invalid value has a type of size zero: there are no bits to compare, and type and key
        // decide.
        if (slot.value.metaType() == type && (size == 0 || std::memcmp(slot.value.constData(), value.constData(), size) == 0)
            && slot.key == key)
            return slot;
    }
    // Equal values can differ in their bits, as two equal strings in separate buffers do through
    // their pointers.
    for (ValueAnswers &slot : m_valueAnswers) {
        if (slot.value.metaType() == type && slot.key == key && slot.value == value)
            return slot;
    }
    if (int(m_valueAnswers.size()) < valueAnswerSlots) {
        m_valueAnswers.push_back(ValueAnswers{key, value, {}});
        return m_valueAnswers.back();
    }
    // With all 16 slots taken, the one filled longest ago gives way, however recently it was used,
    // and its answers go with it.
    ValueAnswers &slot = m_valueAnswers[size_t(m_valueAnswersNext)];
    m_valueAnswersNext = (m_valueAnswersNext + 1) % valueAnswerSlots;
    slot = ValueAnswers{key, value, {}};
    return slot;
}

TextStorageAttributeTable::Id TextStorageAttributeTable::withValue(Id id, const QString &key, const QVariant &value)
{
    // The reference stays good across intern below, which leaves the slots alone; another
    // valueAnswers call could move or refill them.
    QHash<Id, Id> &answers = valueAnswers(key, value).answers;
    const auto known = answers.constFind(id);
    if (known != answers.cend())
        return known.value();
    // A copy, because the entry must keep its content for whoever holds this id.
    TextAttributes changed = m_entries[id];
    if (value.isValid())
        changed.insert(key, value);
    else
        changed.remove(key);
    const Id answer = intern(changed);
    answers.insert(id, answer);
    return answer;
}

TextStorageAttributeTable::Id TextStorageAttributeTable::merged(Id id, const TextAttributes &added)
{
    if (!m_mergeValid || !m_mergeSource.isSharedWith(added)) {
        // An equal dictionary in other memory keeps the answers; just the source is swapped, so
        // the next call with it passes the pointer test.
        if (!m_mergeValid || m_mergeSource != added)
            m_mergeAnswers.clear();
        m_mergeSource = added;
        m_mergeValid = true;
    }
    const auto known = m_mergeAnswers.constFind(id);
    if (known != m_mergeAnswers.cend())
        return known.value();
    TextAttributes changed = m_entries[id];
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        changed.insert(it.key(), it.value());
    const Id answer = intern(changed);
    m_mergeAnswers.insert(id, answer);
    return answer;
}

qsizetype TextStorageAttributeTable::memoryUsage() const
{
    // Dictionaries are small and few; count their slots and the index, not their nodes.
    return qsizetype(m_entries.capacity() * sizeof(TextAttributes)) + m_byHash.capacity() * 2 * qsizetype(sizeof(size_t))
        + qsizetype(m_entries.size()) * 256;
}

std::vector<TextStorageAttributeTable::Id> TextStorageAttributeTable::compact(const std::vector<bool> &used)
{
    // Dropped ids keep emptyId here, and ids past the end of `used` count as unused. With four
    // entries and `used` marking 1 and 3, entries 0, 1 and 3 stay and the answer is 0, 1, 0, 2.
    std::vector<Id> newIds(m_entries.size(), emptyId);
    std::vector<TextAttributes> kept;
    m_byHash.clear();
    for (size_t id = 0; id < m_entries.size(); ++id) {
        if (id != emptyId && (id >= used.size() || !used[id]))
            continue;
        newIds[id] = Id(kept.size());
        m_byHash.insert(hashOf(m_entries[id]), newIds[id]);
        kept.push_back(std::move(m_entries[id]));
    }
    m_entries = std::move(kept);
    forgetAnswers();
    // With 1000 entries kept the threshold is 4096, with 3000 it is 6000, so a large table has to
    // double before it asks again.
    m_compactionThreshold = qMax<qsizetype>(4096, size() * 2);
    return newIds;
}
