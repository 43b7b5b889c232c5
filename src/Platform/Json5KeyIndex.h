#pragma once

#include <QHashFunctions>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <vector>

// Where each key of a large object stands among its members, for the reader's repeated-key
// rule. It keeps each key's hash beside its place, so a probe compares numbers and looks at a
// key's text only when the hashes match: a million distinct keys cost a million probes that
// mostly stay within one array, not a million string comparisons.
class Json5KeyIndex {
public:
    // The place of `key` when it was filed before (`keyAt(place)` gives a filed key's text);
    // otherwise files it at `newPlace` and returns -1.
    template <typename KeyAt>
    qsizetype findOrFile(QStringView key, qsizetype newPlace, const KeyAt &keyAt)
    {
        if (2 * (m_count + 1) > qsizetype(m_slots.size()))
            grow();
        const size_t hash = qHash(key, 0);
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = start(hash);; slot = (slot + 1) & mask) {
            Slot &entry = m_slots[slot];
            if (entry.place < 0) {
                entry = {hash, newPlace};
                ++m_count;
                return -1;
            }
            if (entry.hash == hash && keyAt(entry.place) == key)
                return entry.place;
        }
    }

private:
    struct Slot {
        size_t hash = 0;
        qsizetype place = -1;
    };

    // The first slot to look at: the hash's bits spread over the whole table, since a
    // string's hash may vary little in its low bits.
    size_t start(size_t hash) const { return size_t((quint64(hash) * 0x9e3779b97f4a7c15ull) >> m_shift); }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(32, 2 * m_slots.size()));
        old.swap(m_slots);
        m_shift = 64 - std::countr_zero(m_slots.size());
        const size_t mask = m_slots.size() - 1;
        for (const Slot &entry : old) {
            if (entry.place < 0)
                continue;
            size_t slot = start(entry.hash);
            while (m_slots[slot].place >= 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = entry;
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
    int m_shift = 64;
};
