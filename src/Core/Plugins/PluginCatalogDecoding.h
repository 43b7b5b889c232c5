#pragma once

#include "Core/Plugins/PluginCatalog.h"

#include <QByteArray>

#include <expected>

// The catalogue document read into its records with every key's presence and type checked, and
// nothing validated beyond that. The message names the key that was wrong.
namespace PluginCatalogDecoding {

std::expected<PluginCatalog, QString> read(const QByteArray &document);

} // namespace PluginCatalogDecoding
