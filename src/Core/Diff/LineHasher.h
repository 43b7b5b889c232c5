#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>

// How the diff compares and hashes lines. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// Text below U+0300 holds no combining marks and nothing that composes, so it is already in
// its normalised form; almost every line of code is, and skips normalising.
inline bool isTriviallyNormalized(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}

inline bool sameLine(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (isTriviallyNormalized(a) && isTriviallyNormalized(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C) == b.toString().normalized(QString::NormalizationForm_C);
}

// A multiplicative hash fed four units at a time, then the units left over, and whether every
// unit fed was below 256. Lines are fed from their first unit, so the same line always meets
// the same steps however it is found.
class LineHasher {
public:
    void add(quint64 fourUnits)
    {
        m_highBytes |= fourUnits;
        step(fourUnits);
    }
    void add(char16_t unit)
    {
        m_highBytes |= unit;
        step(unit);
    }

    // The hash of `line`, the units fed; canonically equivalent lines get the same, so that
    // equal hashes are all the search needs to look at before it compares two lines' text.
    quint32 hashOf(QStringView line) const
    {
        if ((m_highBytes & 0xFF00FF00FF00FF00ull) != 0 && !isTriviallyNormalized(line))
            return plainHash(line.toString().normalized(QString::NormalizationForm_C));
        return finished(line.size());
    }

    // The hash of `text` fed whole, as it stands.
    static quint32 plainHash(QStringView text)
    {
        LineHasher hasher;
        hasher.addAll(text);
        return hasher.finished(text.size());
    }

    void addAll(QStringView text)
    {
        const char16_t *units = text.utf16();
        const qsizetype size = text.size();
        qsizetype i = 0;
        for (; i + 4 <= size; i += 4)
            add(wordAt(units + i));
        for (; i < size; ++i)
            add(units[i]);
    }

    static quint64 wordAt(const char16_t *units)
    {
        quint64 word;
        std::memcpy(&word, units, sizeof word);
        return word;
    }

private:
    static constexpr quint64 multiplier = 0x9E3779B97F4A7C15ull;

    // A multiply only: the chain of steps is what hashing a long text waits on, and the
    // finish folds the high bits, where every unit's bits end up, down into the result.
    void step(quint64 value) { m_hash = (m_hash ^ value) * multiplier; }

    quint32 finished(qsizetype size) const
    {
        quint64 hash = (m_hash ^ quint64(size)) * multiplier;
        hash = (hash ^ (hash >> 32)) * multiplier;
        hash ^= hash >> 29;
        return quint32(hash ^ (hash >> 32));
    }

    quint64 m_hash = 0;
    quint64 m_highBytes = 0;
};

inline quint32 lineHash(QStringView line)
{
    LineHasher hasher;
    hasher.addAll(line);
    return hasher.hashOf(line);
}

// The lanes of four units that hold a "\n", each marked by its top bit; exact, so the lowest
// mark is the first break.
inline quint64 breakLanes(quint64 fourUnits)
{
    constexpr quint64 low15 = 0x7FFF7FFF7FFF7FFFull;
    const quint64 x = fourUnits ^ 0x000A000A000A000Aull;
    return ~(((x & low15) + low15) | x | low15);
}

} // namespace UnifiedDiffDetail
