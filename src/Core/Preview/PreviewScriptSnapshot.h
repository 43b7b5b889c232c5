#pragma once

#include <QString>
#include <QtGlobal>

#include <JavaScriptCore/JSBase.h>

#include <vector>

// The readings of one preview document taken in a single call into the script engine. Every
// read through the engine's C interface takes and releases its lock, and a document of a few
// thousand blocks needs tens of thousands of them; a walk written in script reads the same keys
// in the same order inside the engine, with the same bounds, and writes what it read into
// buffers of ours, without a string or object of the engine's made for it. This is what it
// wrote, parsed: the values read, by the keys they were read at, for the decoder to take its
// readings from. A document too large for the buffers is walked a second time with room enough,
// so its getters, if it has any, run twice.
class PreviewScriptSnapshot {
public:
    // One value read. Only what a reading can use is kept: a number read where a number is
    // wanted, a text where a text is, a flag already turned into its truth, the keys and
    // elements read of an object or array. Anything else was left out as absent.
    struct Value {
        enum class Kind : unsigned char { flag, number, text, object, array };
        Kind kind = Kind::flag;
        bool truth = false;
        double number = 0;
        // A text's units (`text()`); an array's length as read, its elements being the links.
        qsizetype start = 0;
        qsizetype length = 0;
        // Into `links()`: an object's (key, value) pairs, an array's elements; a value of -1 is
        // absent.
        qsizetype firstLink = 0;
        qsizetype linkCount = 0;
    };

    // Reads `value` as the blocks of a document at nesting `depth`, within the reader's
    // bounds (PreviewScriptReader).
    PreviewScriptSnapshot(JSContextRef context, JSValueRef value, int depth);
    ~PreviewScriptSnapshot();
    PreviewScriptSnapshot(const PreviewScriptSnapshot &) = delete;
    PreviewScriptSnapshot &operator=(const PreviewScriptSnapshot &) = delete;

    // The document's array; null when the answer is no array of blocks or the walk failed.
    const Value *root() const { return m_root < 0 ? nullptr : &m_values[size_t(m_root)]; }
    const Value *at(qsizetype index) const { return index < 0 ? nullptr : &m_values[size_t(index)]; }
    const std::vector<qsizetype> &links() const { return m_links; }
    // The units of a text value.
    QString text(const Value &value) const;

private:
    // Room for a README of some hundred kilobytes, made again larger when a document needs it.
    static constexpr size_t initialUnits = 256 * 1024;
    static constexpr size_t initialNumbers = 16 * 1024;
    // The most units whose buffers are kept for the next snapshot of the same thread: about
    // what a document of a megabyte takes.
    static constexpr size_t keptUnits = 2 * 1024 * 1024;

    void parse();
    qsizetype parseValue();
    qsizetype parseCount();
    qsizetype fail();

    std::vector<char16_t> m_units;
    std::vector<double> m_numbers;
    qsizetype m_position = 0;
    qsizetype m_numberIndex = 0;
    std::vector<Value> m_values;
    std::vector<qsizetype> m_links;
    qsizetype m_root = -1;
    bool m_failed = false;
};
