/*
 * Turns the text of a colour into an ink, trying the theme names first and then the "#" form with
 * six digits. The two forms cannot clash, as no name begins with "#".
 */
#include "Core/Preview/PreviewInk.h"

#include <array>
#include <utility>

namespace {

// The rgb kind has no entry, since it is reached only through digits; the text "rgb" is therefore
// refused.
constexpr std::array<std::pair<char16_t const *, PreviewInk::Kind>, 10> previewInkNames = {{
    {u"none", PreviewInk::Kind::none},
    {u"foreground", PreviewInk::Kind::foreground},
    {u"secondary", PreviewInk::Kind::secondary},
    {u"surface", PreviewInk::Kind::surface},
    {u"background", PreviewInk::Kind::background},
    {u"border", PreviewInk::Kind::border},
    {u"accent", PreviewInk::Kind::accent},
    {u"positive", PreviewInk::Kind::positive},
    {u"negative", PreviewInk::Kind::negative},
    {u"warning", PreviewInk::Kind::warning},
}};

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<PreviewInk> PreviewInk::fromRawValue(QStringView raw)
{
    for (const auto &[name, kind] : previewInkNames) {
        if (raw == QStringView(name))
            return named(kind);
    }
    // The size is tested first, so front() is not called on empty text. Short forms such as "#fff"
    // are refused.
    if (raw.size() != 7 || raw.front() != u'#')
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : raw.sliced(1)) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts the earlier ones up by four bits: "#1a2B3c" goes 0x1, 0x1A, 0x1A2 and
        // ends as 0x1A2B3C.
        value = value << 4 | quint32(digit);
    }
    return fromRgb(value);
}
