#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstdint>
#include <optional>

// Which scanner of the tokenizer reads a language. Stored in "languages.json" by case name.
enum class LexerKind : std::uint8_t {
    cLike,
    script,
    markup,
    json,
    css,
    ini,
    diff,
    markdown,
    generic,
};

namespace LexerKinds {

// The stored name of a kind: exactly the case name.
QLatin1StringView name(LexerKind kind);

// The kind stored under `name`; the match is case-sensitive, so "clike" names no kind.
std::optional<LexerKind> fromName(QStringView name);

} // namespace LexerKinds
