#pragma once

// The encrypted notes vault, as quitting sees it.
namespace VaultController {

// Whether a vault was opened or created in this run. The vault is still to come; until then
// none ever is, and quitting has nothing of it to save or lock.
inline bool isLive() { return false; }
// Writes the vault's pending changes; false when they could not be written.
inline bool flush() { return true; }
inline void lock() {}
// Brings the vault window forward.
inline void show() {}

} // namespace VaultController
