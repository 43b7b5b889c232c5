#pragma once

#include <QLatin1StringView>

#include <array>
#include <cstdint>

// The classes of text that the tokenizer reports and that themes colour. Themes live in Core,
// so the kind lives here too rather than beside the tokenizer.
enum class TokenKind : std::uint8_t {
    plain,
    comment,
    string,
    character,
    number,
    keyword,
    keyword2,
    type,
    function,
    preprocessor,
    op,
    tag,
    attribute,
    value,
    heading,
    inserted,
    deleted,
};

namespace TokenKinds {

// Every kind, in declaration order.
inline constexpr std::array<TokenKind, 17> allCases = {
    TokenKind::plain,     TokenKind::comment,      TokenKind::string,   TokenKind::character,
    TokenKind::number,    TokenKind::keyword,      TokenKind::keyword2, TokenKind::type,
    TokenKind::function,  TokenKind::preprocessor, TokenKind::op,       TokenKind::tag,
    TokenKind::attribute, TokenKind::value,        TokenKind::heading,  TokenKind::inserted,
    TokenKind::deleted,
};

// The case's own name ("keyword2", "op"), for diagnostics and test output.
QLatin1StringView name(TokenKind kind);

} // namespace TokenKinds
