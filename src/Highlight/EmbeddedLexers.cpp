/*
 * Builds the script and style tokenizers from the registry's lexicons, as a pair or not at all.
 */
#include "Highlight/EmbeddedLexers.h"

#include "Core/Languages/LanguageRegistry.h"

EmbeddedLexers::EmbeddedLexers(Tokenizer script, Tokenizer style)
    : m_script(std::move(script))
    , m_style(std::move(style))
{
}

std::shared_ptr<const EmbeddedLexers> EmbeddedLexers::make(const LanguageRegistry &registry)
{
    const auto script = registry.language(QString(scriptLanguageID));
    const auto style = registry.language(QString(styleLanguageID));
    if (!script || !style)
        return nullptr;
    // Plain `new`, because the constructor is private and `std::make_shared` could not call it.
    return std::shared_ptr<const EmbeddedLexers>(
        new EmbeddedLexers(Tokenizer(registry.lexicon(*script), nullptr), Tokenizer(registry.lexicon(*style), nullptr)));
}
