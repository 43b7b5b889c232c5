#pragma once

// The direct-download edition's updater.
namespace AppUpdateChecker {

// The start-up steps of the updater: offer a cached newer release before any request, check
// when the last check is a day old, and check again every hour. The updater is still to come;
// until then there is nothing to offer or check.
inline void offerCachedRelease() {}
inline void refreshIfStale(bool /*force*/) {}
inline void checkPeriodically() {}

} // namespace AppUpdateChecker
