#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// libvterm 0.1.4 loses the start of an OSC or DCS string that arrives in two writes (a title
// split after "\e]2;t" comes through as the unrecognised string "itle here"). This sits in front
// of it: output passes straight on, except an OSC or DCS string left unfinished at the end of a
// piece, which is held back and handed over whole once its end arrives. A string longer than
// `maxStringBytes` is dropped up to its end; what follows it is not.
//
// Ends of a string, as libvterm ends them: BEL, ESC \, CAN or SUB, and an ESC followed by
// anything else (the string is abandoned and the ESC starts the next sequence). With eight-bit
// controls (not UTF-8) the single-byte forms start (0x9D, 0x90) and end (0x9C) strings too; in
// UTF-8 those bytes are parts of characters (U+201D ends in 0x9D) and libvterm takes them so.
//
// It also bounds the numbers in control sequences (CSI): libvterm repeats a glyph as often as
// "CSI n b" says, one call per glyph, so a count in the billions would hold the window for
// minutes. A parameter keeps its digits while its value stays within `maxParameter`; the digits
// after that are dropped, whichever piece they come in.
class TerminalStringJoiner {
public:
    static constexpr std::size_t maxStringBytes = 64 * 1024;
    static constexpr int maxParameter = 9999;
    // libvterm 0.1.4 writes past its argument table for a sequence of some 34 parameters;
    // those after the sixteenth are left out (no sequence it knows takes more).
    static constexpr int maxParameters = 16;
    static constexpr std::size_t maxEscapePrefix = 64;
    using Deliver = std::function<void(std::string_view)>;
    // "CSI n b" (repeat the last character n times) is not left to libvterm 0.1.4, which loops
    // for ever when no character came before it, or one of no width. The sequence reaches the
    // parser cut short by a CAN, and this is told the count instead, in its place in the output.
    using Repeat = std::function<void(int count)>;
    void setRepeat(Repeat repeat) { m_repeat = std::move(repeat); }

    explicit TerminalStringJoiner(bool eightBitControls = false) : m_eightBitControls(eightBitControls) {}

    void setEightBitControls(bool on) { m_eightBitControls = on; }
    // `bytes` as they came; `deliver` receives what may go to the parser now, in order.
    void feed(std::string_view bytes, const Deliver &deliver);
    // Forgets a held or dropped string, as a reset of the terminal does.
    void reset();

    std::size_t heldBytes() const { return m_held.size(); }
    bool isDropping() const { return m_dropping; }

private:
    // Where the string whose body starts at `from` ends: the index just past its end (at the
    // ESC for an abandoning ESC), or npos when `bytes` ends first.
    std::size_t stringEnd(std::string_view bytes, std::size_t from) const;
    // The index of the first byte that starts an escape (ESC, or a C1 start), npos if none.
    // Past what libvterm skips after an ESC: the byte that decides what the ESC starts, or the
    // end of `bytes`.
    static std::size_t escapeFinal(std::string_view bytes, std::size_t from);
    std::size_t nextEscape(std::string_view bytes, std::size_t from) const;
    void scan(std::string_view bytes, const Deliver &deliver);
    // Goes on from an ESC (and the bytes libvterm skips after it) that ended the last piece.
    std::size_t continueEscape(std::string_view bytes, std::size_t &start, const Deliver &deliver);
    // Goes through a control sequence from `i`; returns where it ends (just past its final
    // byte, or at an ESC that cuts it short), or the end of `bytes` while it goes on. Digits
    // past the bound are left out of what is delivered.
    std::size_t scanSequence(std::string_view bytes, std::size_t i, std::size_t &start, const Deliver &deliver);
    // Skips what is left of a dropped string; returns where the output resumes (npos: nowhere).
    std::size_t skipDropped(std::string_view bytes, const Deliver &deliver);

    std::string m_held;
    bool m_heldIsString = false;
    std::string m_work;
    bool m_inSequence = false;
    bool m_afterEscape = false;
    bool m_plainSequence = true;
    int m_parameter = 0;
    int m_parameterIndex = 0;
    int m_firstParameter = 0;
    Repeat m_repeat;
    bool m_dropping = false;
    bool m_droppingAfterEscape = false;
    bool m_eightBitControls = false;
};
