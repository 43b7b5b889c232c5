#pragma once

#include <QString>
#include <QStringList>

// A digest of an ordered list of strings that no other list shares: SHA-256 over each string's
// UTF-8 length (unsigned 64-bit, little-endian) followed by its UTF-8 bytes, as 64 lower-case
// hexadecimal digits. Consents and credential bindings are stored with one and lapse when it
// changes, so the encoding is fixed for good.
namespace PluginFingerprint {

// Empty when the system's crypto library cannot be loaded.
QString of(const QStringList &strings);

} // namespace PluginFingerprint
