#include "Terminal/TerminalStringJoiner.h"

#include <cstring>

namespace {

constexpr char joinerEsc = '\x1b';
constexpr unsigned char joinerC1Osc = 0x9d;
constexpr unsigned char joinerC1Dcs = 0x90;
constexpr unsigned char joinerC1St = 0x9c;

bool endsStringAlone(unsigned char byte, bool eightBit)
{
    return byte == 0x07 || byte == 0x18 || byte == 0x1a || (eightBit && byte == joinerC1St);
}

} // namespace

void TerminalStringJoiner::reset()
{
    m_held.clear();
    m_dropping = false;
    m_droppingAfterEscape = false;
}

std::size_t TerminalStringJoiner::nextEscape(std::string_view bytes, std::size_t from) const
{
    if (!m_eightBitControls) {
        const void *found = std::memchr(bytes.data() + from, joinerEsc, bytes.size() - from);
        return found ? std::size_t(static_cast<const char *>(found) - bytes.data()) : std::string_view::npos;
    }
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == joinerEsc || byte == joinerC1Osc || byte == joinerC1Dcs)
            return i;
    }
    return std::string_view::npos;
}

std::size_t TerminalStringJoiner::stringEnd(std::string_view bytes, std::size_t from) const
{
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (endsStringAlone(byte, m_eightBitControls))
            return i + 1;
        if (byte != joinerEsc)
            continue;
        if (i + 1 == bytes.size())
            return std::string_view::npos;
        return bytes[i + 1] == '\\' ? i + 2 : i;
    }
    return std::string_view::npos;
}

void TerminalStringJoiner::feed(std::string_view bytes, const Deliver &deliver)
{
    if (m_dropping) {
        const std::size_t resume = skipDropped(bytes, deliver);
        if (resume == std::string_view::npos)
            return;
        bytes.remove_prefix(resume);
    }
    if (m_held.empty()) {
        scan(bytes, deliver);
        return;
    }
    // Rare (a string or an ESC cut at the end of the last piece): scan them as one.
    m_work.swap(m_held);
    m_held.clear();
    m_work.append(bytes);
    scan(m_work, deliver);
    m_work.clear();
}

std::size_t TerminalStringJoiner::skipDropped(std::string_view bytes, const Deliver &deliver)
{
    std::size_t from = 0;
    if (m_droppingAfterEscape) {
        m_droppingAfterEscape = false;
        if (bytes.empty()) {
            m_droppingAfterEscape = true;
            return std::string_view::npos;
        }
        m_dropping = false;
        if (bytes[0] == '\\')
            return 1;
        // The ESC that abandoned the string belongs to what follows it.
        deliver(std::string_view(&joinerEsc, 1));
        return 0;
    }
    const std::size_t end = stringEnd(bytes, from);
    if (end == std::string_view::npos) {
        m_droppingAfterEscape = !bytes.empty() && bytes.back() == joinerEsc;
        return std::string_view::npos;
    }
    m_dropping = false;
    return end;
}

void TerminalStringJoiner::scan(std::string_view bytes, const Deliver &deliver)
{
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t escape = nextEscape(bytes, i);
        if (escape == std::string_view::npos)
            break;
        std::size_t body;
        if (static_cast<unsigned char>(bytes[escape]) != static_cast<unsigned char>(joinerEsc)) {
            body = escape + 1;
        } else if (escape + 1 == bytes.size()) {
            // A lone ESC at the end may start a string in the next piece.
            if (escape > start)
                deliver(bytes.substr(start, escape - start));
            m_held.assign(1, joinerEsc);
            return;
        } else if (bytes[escape + 1] == ']' || bytes[escape + 1] == 'P') {
            body = escape + 2;
        } else {
            i = bytes[escape + 1] == joinerEsc ? escape + 1 : escape + 2;
            continue;
        }
        const std::size_t end = stringEnd(bytes, body);
        if (end != std::string_view::npos) {
            i = end;
            continue;
        }
        if (escape > start)
            deliver(bytes.substr(start, escape - start));
        const std::string_view unfinished = bytes.substr(escape);
        if (unfinished.size() > maxStringBytes) {
            m_dropping = true;
            m_droppingAfterEscape = unfinished.back() == joinerEsc;
        } else {
            m_held.assign(unfinished);
        }
        return;
    }
    if (start < bytes.size())
        deliver(bytes.substr(start));
}
