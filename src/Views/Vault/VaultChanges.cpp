/*
 * Ties one callback to the vault controller's argument-free change signals, so a view can redraw
 * itself without knowing which state moved.
 */
#include "Views/Vault/VaultChanges.h"

#include "Core/Vault/VaultController.h"

namespace VaultChanges {

void watch(VaultController &vault, QObject *receiver, const std::function<void()> &react)
{
    // The receiver is the context of each connection and its destruction ends them; a change that
    // emits two of these signals runs `react` twice.
    for (void (VaultController::*signal)() :
         {&VaultController::notesChanged, &VaultController::unlockedChanged, &VaultController::loadedChanged,
          &VaultController::busyChanged, &VaultController::dirtyChanged, &VaultController::errorChanged,
          &VaultController::selectionChanged, &VaultController::credentialChanged,
          &VaultController::confirmationChanged, &VaultController::useRecoveryChanged,
          &VaultController::creatingChanged, &VaultController::changingPasswordChanged,
          &VaultController::recoveryDisplayChanged, &VaultController::idleMinutesChanged, &VaultController::changed})
        QObject::connect(&vault, signal, receiver, react);
}

} // namespace VaultChanges
