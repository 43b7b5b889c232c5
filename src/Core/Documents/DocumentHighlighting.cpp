#include "Core/Documents/DocumentHighlighting.h"

namespace {

DocumentHighlighting::Factory &installedFactory()
{
    static DocumentHighlighting::Factory factory;
    return factory;
}

} // namespace

void DocumentHighlighting::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

bool DocumentHighlighting::hasFactory()
{
    return bool(installedFactory());
}

std::unique_ptr<DocumentHighlighting> DocumentHighlighting::make(const LanguageDefinition &language,
                                                                 const Theme &theme)
{
    const Factory &factory = installedFactory();
    return factory ? factory(language, theme) : nullptr;
}
