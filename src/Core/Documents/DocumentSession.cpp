#include "Core/Documents/DocumentSession.h"

namespace {

DocumentSession::Factory &installedFactory()
{
    static DocumentSession::Factory factory;
    return factory;
}

} // namespace

void DocumentSession::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

bool DocumentSession::hasFactory()
{
    return bool(installedFactory());
}

std::unique_ptr<DocumentSession> DocumentSession::make(EditorDocument &document, const QUuid &paneID)
{
    const Factory &factory = installedFactory();
    return factory ? factory(document, paneID) : nullptr;
}
