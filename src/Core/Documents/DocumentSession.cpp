/*
 * Holds the one factory from which `make` builds sessions, empty until one is installed.
 */
#include "Core/Documents/DocumentSession.h"

namespace {

DocumentSession::Factory &installedSessionFactory()
{
    static DocumentSession::Factory factory;
    return factory;
}

} // namespace

void DocumentSession::setFactory(Factory factory)
{
    installedSessionFactory() = std::move(factory);
}

bool DocumentSession::hasFactory()
{
    return bool(installedSessionFactory());
}

std::unique_ptr<DocumentSession> DocumentSession::make(EditorDocument &document, const QUuid &paneID)
{
    const Factory &factory = installedSessionFactory();
    // Tested first because calling an empty std::function throws; the caller gets null instead.
    return factory ? factory(document, paneID) : nullptr;
}
