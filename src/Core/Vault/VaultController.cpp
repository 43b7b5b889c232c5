/*
 * Keeps the vault model's window state and takes it back to locked. Most setters go through
 * `assign`, which signals only a real change. The idle timer and the system's lock signals both
 * end in `lock`, which first voids running work, then lets the window finish editing and flushes,
 * and only then drops notes, key and typed secrets. `noteActivity` moves the moment from which
 * `checkIdle` measures.
 */
#include "Core/Vault/VaultController.h"

#include "Core/Vault/VaultHost.h"
#include "Core/Vault/VaultJson.h"
#include "Core/Vault/VaultSystemLocks.h"
#include "Core/Vault/VaultSystemUnlock.h"
#include "Platform/UserDefaults.h"

#include <time.h>

// The model, its window and locking.

namespace {

const QString idleMinutesKey = u"vaultIdleMinutes"_qs;

// CLOCK_BOOTTIME includes time spent suspended and does not jump when the wall clock is set, so
// sleep counts towards the idle limit. A reading of 1 s and 500000000 ns gives 1500 ms.
std::chrono::milliseconds bootClock()
{
    timespec reading {};
    ::clock_gettime(CLOCK_BOOTTIME, &reading);
    return std::chrono::seconds(reading.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(reading.tv_nsec));
}

ApplicationPresenters &sharedPresenters()
{
    static ApplicationPresenters presenters;
    return presenters;
}

VaultController *sharedController = nullptr;

} // namespace

bool VaultController::s_isLive = false;

VaultController::VaultController(bool observingSystem, std::chrono::milliseconds saveDelay, Services services)
    : m_defaults(services.defaults),
      m_presenters(services.presenters),
      m_computerUnlock(services.computerUnlock),
      m_clock(services.clock ? services.clock : Clock(bootClock))
{
    // `m_computerUnlock` is the pointer used everywhere; only the fallback is owned. An
    // implementation passed in `services` must outlive the controller.
    if (!m_computerUnlock) {
        m_ownComputerUnlock = std::make_unique<VaultSystemUnlock>();
        m_computerUnlock = m_ownComputerUnlock.get();
    }
    // A stored 0 counts as no setting and gives 5 minutes. Clamping comes before the narrowing, so
    // 3000000000 becomes INT_MAX instead of wrapping to a negative number.
    const qint64 stored = defaults().integerForKey(idleMinutesKey);
    m_idleMinutes = stored == 0 ? 5 : int(std::clamp<qint64>(stored, INT_MIN, INT_MAX));
    // Without this the mark would stay at zero, and the first idle check after an unlock could
    // take the whole time since boot as idle.
    m_lastActivity = now();
    m_pendingSave.setSingleShot(true);
    m_pendingSave.setInterval(saveDelay);
    connect(&m_pendingSave, &QTimer::timeout, this, [this] { flush(); });
    if (observingSystem) {
        m_systemLocks = new VaultSystemLocks(services.systemBus.value_or(QDBusConnection::systemBus()),
                                             services.sessionBus.value_or(QDBusConnection::sessionBus()), this);
        connect(m_systemLocks, &VaultSystemLocks::lockRequested, this, &VaultController::lock);
        m_idleTimer.setInterval(idleTick);
        connect(&m_idleTimer, &QTimer::timeout, this, &VaultController::checkIdle);
        m_idleTimer.start();
    }
}

VaultController::~VaultController()
{
    forgetKey();
}

VaultController &VaultController::shared()
{
    // Its presenters and defaults are the application's of the moment.
    if (!sharedController)
        sharedController = new VaultController(true, std::chrono::milliseconds(500), Services());
    return *sharedController;
}

bool VaultController::isLive()
{
    return s_isLive;
}

void VaultController::setSharedPresenters(const ApplicationPresenters &presenters)
{
    sharedPresenters() = presenters;
}

void VaultController::setSelection(const std::optional<QUuid> &selection)
{
    // Returning before the editor is cleared lets the same note be selected again without losing
    // its text or undo steps.
    if (selection == m_selection)
        return;
    // The note shown before must not be undone into the next one.
    clearNoteEditor();
    m_selection = selection;
    emit selectionChanged();
}

void VaultController::setCredential(const QString &text)
{
    assign(m_credential, text, &VaultController::credentialChanged);
}

void VaultController::setConfirmation(const QString &text)
{
    assign(m_confirmation, text, &VaultController::confirmationChanged);
}

void VaultController::setUseRecovery(bool recovery)
{
    assign(m_useRecovery, recovery, &VaultController::useRecoveryChanged);
}

// The number is stored and published as given; `checkIdle` applies the lower bound of one minute.
void VaultController::setIdleMinutes(int minutes)
{
    defaults().setInteger(minutes, idleMinutesKey);
    assign(m_idleMinutes, minutes, &VaultController::idleMinutesChanged);
}

void VaultController::fail(const VaultError &error)
{
    setError(error.description());
}

// Signals on every call, without the comparison `assign` makes.
void VaultController::setNotes(VaultEncodedNotes notes)
{
    m_notes = std::move(notes);
    emit notesChanged();
}

void VaultController::clearNoteEditor()
{
    if (!m_host)
        return;
    m_clearingEditor = true;
    m_host->clearNoteEditor();
    m_clearingEditor = false;
}

void VaultController::forgetKey()
{
    if (m_key)
        m_key->wipe();
    m_key.reset();
}

const ApplicationPresenters &VaultController::presenters() const
{
    // The shared controller looks its presenters up at each call, so a later `setSharedPresenters`
    // takes effect; any other controller keeps those it was constructed with.
    return this == sharedController ? sharedPresenters() : m_presenters;
}

UserDefaults &VaultController::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

bool VaultController::isFrontmost() const
{
    return m_host && m_host->isFrontmost();
}

// Needs an open envelope, which it dereferences unchecked; `localID` tests for one first.
QString VaultController::localKey() const
{
    return u"vaultLocal."_qs + VaultJson::uuidText(m_envelope->id);
}

std::optional<QUuid> VaultController::localID() const
{
    if (!m_envelope)
        return std::nullopt;
    const std::optional<QString> text = defaults().stringForKey(localKey());
    return text ? VaultJson::uuidText(*text) : std::nullopt;
}

bool VaultController::hasRecovery() const
{
    return m_envelope && m_envelope->recoveryKey.has_value();
}

std::optional<QString> VaultController::filePath() const
{
    return m_file ? std::optional(m_file->path()) : std::nullopt;
}

void VaultController::setHost(VaultHost *host)
{
    m_host = host;
    emit changed();
}

void VaultController::show()
{
    if (m_host)
        m_host->present();
}

void VaultController::noteActivity()
{
    m_lastActivity = now();
}

void VaultController::lock()
{
    // Renewed before anything else, so a background result started earlier no longer matches and
    // is not applied.
    m_generation = QUuid::createUuid();
    if (m_authenticating) {
        // Lowered before the cancel, because `cancelPresence` calls the pending `done` at once and
        // that callback must find the flag already down.
        m_authenticating = false;
        m_computerUnlock->cancelPresence();
    }
    setBusy(false);
    // Editing ends while the key is still held, so a last edit handed over here can still be
    // sealed, and the flush after it can write it.
    if (m_host)
        m_host->endEditing();
    // The result is not looked at: a failed write does not hold up the lock.
    flush();
    clearNoteEditor();
    VaultEncodedNotes none;
    // After the swap `none` holds the real notes and `m_notes` is empty, so the old list is
    // cleared out of reach of anyone reading `notes()`.
    std::swap(none, m_notes);
    none.clear();
    emit notesChanged();
    setSelection(std::nullopt);
    forgetKey();
    setUnlocked(false);
    setCredential(QString());
    setConfirmation(QString());
    assign(m_recoveryDisplay, std::nullopt, &VaultController::recoveryDisplayChanged);
    assign(m_changingPassword, false, &VaultController::changingPasswordChanged);
    setCreating(false);
}

void VaultController::checkIdle()
{
    if (!m_unlocked)
        return;
    // Zero and negative settings count as one minute. With 5 minutes the limit is 300000 ms:
    // activity at 10000 ms locks on the first tick at or after 310000 ms, so up to about one
    // `idleTick` late.
    const std::chrono::milliseconds limit = std::chrono::minutes(std::max(m_idleMinutes, 1));
    if (now() - m_lastActivity >= limit)
        lock();
}
