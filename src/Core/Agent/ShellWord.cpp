#include "Core/Agent/ShellWord.h"

#include <algorithm>

namespace ShellWord {

QString quoted(const QString &word)
{
    QString inner = word;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString quotedWhereNeeded(const QString &word)
{
    // Characters that no shell gives a meaning of its own, in any position.
    const auto isPlain = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"/._-+,:@%=").contains(c);
    };
    const bool plain = !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), isPlain);
    return plain ? word : quoted(word);
}

} // namespace ShellWord
