#pragma once

// The downloadable catalogue of agent models and efforts.
namespace AgentProfileStore {

// At start-up: fetches the catalogue when the cached one is a day old. The catalogue comes
// with the agent panel; until then the built-in lists are all there is.
inline void refreshIfStale() {}

} // namespace AgentProfileStore
