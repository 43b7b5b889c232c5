/*
 * Converts lexer kinds to their stored names and back through one table, so both directions agree.
 * A kind without a row would have an empty name and could not be read back.
 */
#include "Core/Languages/LexerKind.h"

#include <array>
#include <utility>

namespace LexerKinds {
namespace {

constexpr std::array<std::pair<LexerKind, const char *>, 9> names = {{
    {LexerKind::cLike, "cLike"},
    {LexerKind::script, "script"},
    {LexerKind::markup, "markup"},
    {LexerKind::json, "json"},
    {LexerKind::css, "css"},
    {LexerKind::ini, "ini"},
    {LexerKind::diff, "diff"},
    {LexerKind::markdown, "markdown"},
    {LexerKind::generic, "generic"},
}};

} // namespace

QLatin1StringView name(LexerKind kind)
{
    for (const auto &[candidate, text] : names) {
        if (candidate == kind)
            return QLatin1StringView(text);
    }
    // Reached for a value with no row; the result is a null view.
    return QLatin1StringView();
}

std::optional<LexerKind> fromName(QStringView name)
{
    for (const auto &[kind, text] : names) {
        if (name == QLatin1StringView(text))
            return kind;
    }
    return std::nullopt;
}

} // namespace LexerKinds
