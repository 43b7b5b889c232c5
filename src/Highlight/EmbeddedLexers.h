#pragma once

#include "Highlight/Tokenizer.h"

#include <QLatin1StringView>

#include <memory>

class LanguageRegistry;

// The tokenizers that a markup language hands its script and style blocks to. Built once per
// markup tokenizer and shared by its copies.
class EmbeddedLexers {
public:
    static constexpr QLatin1StringView scriptLanguageID{"javascript.js"};
    static constexpr QLatin1StringView styleLanguageID{"css"};

    // None when `registry` lacks either language; markup then scans its blocks as markup.
    static std::shared_ptr<const EmbeddedLexers> make(const LanguageRegistry &registry);

    const Tokenizer &script() const { return m_script; }
    const Tokenizer &style() const { return m_style; }

private:
    EmbeddedLexers(Tokenizer script, Tokenizer style);

    Tokenizer m_script;
    Tokenizer m_style;
};
