/*
 * Keeps one factory for the whole process, which `make` calls for each new highlighter; installing
 * another leaves those already made as they are.
 */
#include "Core/Documents/DocumentHighlighting.h"

namespace {

DocumentHighlighting::Factory &installedHighlightingFactory()
{
    // Built on first use, so it exists however early a caller installs a factory.
    static DocumentHighlighting::Factory factory;
    return factory;
}

} // namespace

void DocumentHighlighting::setFactory(Factory factory)
{
    installedHighlightingFactory() = std::move(factory);
}

bool DocumentHighlighting::hasFactory()
{
    return bool(installedHighlightingFactory());
}

std::unique_ptr<DocumentHighlighting> DocumentHighlighting::make(const LanguageDefinition &language,
                                                                 const Theme &theme)
{
    const Factory &factory = installedHighlightingFactory();
    return factory ? factory(language, theme) : nullptr;
}
