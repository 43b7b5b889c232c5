#pragma once

#include "Text/TextAttributes.h"

#include <QHash>

#include <cstdint>
#include <vector>

// Every distinct attribute dictionary of one storage, stored once: runs refer to their
// attributes by id, so hundreds of thousands of token runs share a handful of dictionaries and
// comparing two runs is comparing two integers. Id 0 is the empty dictionary.
class TextStorageAttributeTable {
public:
    using Id = std::uint32_t;
    static constexpr Id emptyId = 0;

    TextStorageAttributeTable();

    Id intern(const TextAttributes &attributes);
    const TextAttributes &attributes(Id id) const { return m_entries[id]; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The id of `id`'s dictionary with `key` set to `value` (or removed, for an invalid value).
    // Remembered per (id, key, value), since a highlighter asks the same question for every token.
    Id withValue(Id id, const QString &key, const QVariant &value);
    // The id of `id`'s dictionary merged with `added` (added values win).
    Id merged(Id id, const TextAttributes &added);

    void clear();
    qsizetype memoryUsage() const;

    // Dictionaries no run uses any more (a plug-in's links on text since deleted) would pile up
    // over a long session; once the table has grown enough since it was last compacted, the
    // owner asks which ids are in use and renumbers.
    bool wantsCompaction() const { return size() > m_compactionThreshold; }
    // Keeps the entries marked in `used` and answers, per old id, its new id.
    std::vector<Id> compact(const std::vector<bool> &used);

private:
    static size_t hashOf(const TextAttributes &attributes);
    void forgetAnswers();

    qsizetype m_compactionThreshold = 4096;

    std::vector<TextAttributes> m_entries;
    QMultiHash<size_t, Id> m_byHash;

    // The last dictionaries handed to `intern`, by identity: a caller that reuses one
    // dictionary object skips hashing it again.
    struct RecentEntry {
        TextAttributes attributes;
        Id id = emptyId;
    };
    static constexpr int recentCount = 4;
    RecentEntry m_recent[recentCount];
    int m_recentNext = 0;

    // Answers of `withValue` per id, for the last few (key, value) pairs asked about: a
    // highlighter alternates between a dozen token colours.
    struct ValueAnswers {
        QString key;
        QVariant value;
        QHash<Id, Id> answers;
    };
    static constexpr int valueAnswerSlots = 16;
    std::vector<ValueAnswers> m_valueAnswers;
    int m_valueAnswersNext = 0;
    ValueAnswers &valueAnswers(const QString &key, const QVariant &value);

    TextAttributes m_mergeSource;
    bool m_mergeValid = false;
    QHash<Id, Id> m_mergeAnswers;
};
