/*
 * Copies a title one UTF-16 unit at a time, leaving out control characters and unpaired
 * surrogates, until maxLength units are kept.
 */
#include "Terminal/TerminalTitle.h"

namespace {

bool isTitleControl(QChar character)
{
    const char16_t unit = character.unicode();
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
}

} // namespace

namespace TerminalTitle {

QString shown(QStringView title)
{
    QString result;
    result.reserve(std::min(title.size(), maxLength));
    for (qsizetype index = 0; index < title.size() && result.size() < maxLength; ++index) {
        const QChar character = title[index];
        if (isTitleControl(character))
            continue;
        if (character.isHighSurrogate()) {
            // A pair takes two units: with 1023 kept it would make 1025, so the copy ends one
            // short.
            if (result.size() + 2 > maxLength)
                break;
            if (index + 1 < title.size() && title[index + 1].isLowSurrogate())
                result += title.mid(index++, 2);
            continue;
        }
        if (!character.isLowSurrogate())
            result += character;
    }
    return result;
}

} // namespace TerminalTitle
