#pragma once

#include <functional>

class QObject;
class VaultController;

namespace VaultChanges {

// Runs `react` after every change the controller announces, while `receiver` lives.
void watch(VaultController &vault, QObject *receiver, const std::function<void()> &react);

} // namespace VaultChanges
