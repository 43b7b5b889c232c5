#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

// A growable array with its free space (the gap) kept where the last change happened, so that
// a run of edits near one place (typing, or a highlighter walking over the visible lines) moves
// nothing but the few elements between the old place and the new one.
template <typename T>
class TextStorageGapVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    qsizetype memoryUsage() const { return m_capacity * qsizetype(sizeof(T)); }

    T at(qsizetype index) const { return m_data[physical(index)]; }
    T &operator[](qsizetype index) { return m_data[physical(index)]; }

    // Replaces the contents, leaving `spare` free elements for what comes next.
    void assign(const T *values, qsizetype count, qsizetype spare)
    {
        Block data = allocate(count + spare);
        if (count > 0)
            std::memcpy(data.get(), values, size_t(count) * sizeof(T));
        take(std::move(data), count, count + spare);
    }

    // Replaces the contents with the `count` elements at `values`, in memory that has room for
    // `capacity` and that this vector now owns without copying it: `release` frees it once the
    // vector no longer needs it. The room after the elements is the gap.
    void adopt(T *values, qsizetype count, qsizetype capacity, std::function<void()> release)
    {
        Q_ASSERT(count >= 0 && capacity >= count);
        take(Block(values, [release = std::move(release)](T *) { release(); }), count, capacity);
    }

    void clear() { assign(nullptr, 0, 0); }

    void insert(qsizetype index, const T *values, qsizetype count)
    {
        if (count <= 0)
            return;
        reserveGap(count);
        moveGap(index);
        std::memcpy(m_data.get() + m_gapStart, values, size_t(count) * sizeof(T));
        m_gapStart += count;
        m_gapLength -= count;
        m_size += count;
    }

    void insert(qsizetype index, T value) { insert(index, &value, 1); }

    void erase(qsizetype index, qsizetype count)
    {
        if (count <= 0)
            return;
        if (index == m_gapStart) {
            m_gapLength += count;
        } else if (index + count == m_gapStart) {
            m_gapStart = index;
            m_gapLength += count;
        } else {
            moveGap(index);
            m_gapLength += count;
        }
        m_size -= count;
    }

    // Calls `visit(pointer, count, firstIndex)` for the contiguous parts of
    // [index, index + count), in order; `visit` answers false to stop.
    template <typename Visit>
    bool forEachSegment(qsizetype index, qsizetype count, Visit &&visit) const
    {
        const qsizetype end = index + count;
        if (index < m_gapStart) {
            const qsizetype partEnd = std::min(end, m_gapStart);
            if (!visit(m_data.get() + index, partEnd - index, index))
                return false;
            index = partEnd;
        }
        if (index < end)
            return visit(m_data.get() + index + m_gapLength, end - index, index);
        return true;
    }

    template <typename Visit>
    void forEachSegmentMutable(qsizetype index, qsizetype count, Visit &&visit)
    {
        const qsizetype end = index + count;
        if (index < m_gapStart) {
            const qsizetype partEnd = std::min(end, m_gapStart);
            visit(m_data.get() + index, partEnd - index);
            index = partEnd;
        }
        if (index < end)
            visit(m_data.get() + index + m_gapLength, end - index);
    }

    // Whether the elements already lie in one piece, the gap behind them.
    bool isContiguous() const { return m_gapStart == m_size; }

    // The elements in one piece, the gap moved behind them: valid until the next change.
    const T *contiguous()
    {
        moveGap(m_size);
        return m_data.get();
    }

    // The same for writing them where they lie.
    T *contiguousForWriting()
    {
        moveGap(m_size);
        return m_data.get();
    }

    qsizetype capacity() const { return m_capacity; }

    // Makes the vector `count` elements long, in one piece with the gap behind it, without
    // moving its memory (`count` is at most the capacity): elements past the old size are
    // whatever the memory held, to be written through `contiguousForWriting`.
    void resizeInPlace(qsizetype count)
    {
        Q_ASSERT(count >= 0 && count <= m_capacity);
        moveGap(m_size);
        m_size = count;
        m_gapStart = count;
        m_gapLength = m_capacity - count;
    }

    void copyTo(qsizetype index, qsizetype count, T *out) const
    {
        forEachSegment(index, count, [&out](const T *part, qsizetype n, qsizetype) {
            std::memcpy(out, part, size_t(n) * sizeof(T));
            out += n;
            return true;
        });
    }

private:
    // The elements' memory, whether allocated here or adopted.
    using Block = std::unique_ptr<T[], std::function<void(T *)>>;

    static Block allocate(qsizetype capacity)
    {
        return Block(std::make_unique_for_overwrite<T[]>(size_t(capacity)).release(), [](T *block) { delete[] block; });
    }

    void take(Block data, qsizetype count, qsizetype capacity)
    {
        m_data = std::move(data);
        m_capacity = capacity;
        m_size = count;
        m_gapStart = count;
        m_gapLength = capacity - count;
    }

    qsizetype physical(qsizetype index) const { return index < m_gapStart ? index : index + m_gapLength; }

    void moveGap(qsizetype index)
    {
        if (index == m_gapStart)
            return;
        T *data = m_data.get();
        if (index < m_gapStart) {
            const qsizetype moved = m_gapStart - index;
            std::memmove(data + index + m_gapLength, data + index, size_t(moved) * sizeof(T));
        } else {
            const qsizetype moved = index - m_gapStart;
            std::memmove(data + m_gapStart, data + m_gapStart + m_gapLength, size_t(moved) * sizeof(T));
        }
        m_gapStart = index;
    }

    void reserveGap(qsizetype needed)
    {
        if (m_gapLength >= needed)
            return;
        // An eighth to spare keeps a large text's overhead small while growth stays amortised.
        const qsizetype wanted = m_size + needed;
        const qsizetype capacity = wanted + std::max<qsizetype>(wanted / 8, 64);
        Block data = allocate(capacity);
        const qsizetype after = m_size - m_gapStart;
        const qsizetype gap = capacity - m_size;
        if (m_gapStart > 0)
            std::memcpy(data.get(), m_data.get(), size_t(m_gapStart) * sizeof(T));
        if (after > 0)
            std::memcpy(data.get() + m_gapStart + gap, m_data.get() + m_gapStart + m_gapLength, size_t(after) * sizeof(T));
        m_data = std::move(data);
        m_capacity = capacity;
        m_gapLength = gap;
    }

    Block m_data;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    qsizetype m_gapStart = 0;
    qsizetype m_gapLength = 0;
};
