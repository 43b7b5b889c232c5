/*
 * Hashes the same five fields that equality compares, so equal symbols hash alike.
 */
#include "Core/Documents/DocumentSymbol.h"

#include <QHashFunctions>

size_t qHash(const DocumentSymbol &symbol, size_t seed) noexcept
{
    return qHashMulti(seed, symbol.id, symbol.name, symbol.kind, symbol.line, symbol.location);
}
