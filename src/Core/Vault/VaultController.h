#pragma once

#include "Core/Vault/VaultEncodedNotes.h"
#include "Core/Vault/VaultEnvelope.h"
#include "Core/Vault/VaultFile.h"
#include "Core/Vault/VaultNote.h"
#include "Core/Window/ApplicationPresenters.h"
#include "Platform/SecretBytes.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class UserDefaults;
class VaultComputerUnlock;
struct VaultError;
class VaultHost;
class VaultSystemLocks;

// The one model of the encrypted notes vault: the open vault file, the state its window shows
// and, only while unlocked, the content key and the decrypted notes. Main thread only.
//
// Key derivation and the keyring read run on the thread pool on copies; each result carries the
// `generation` it started under and is applied only while that is still current. Every lock
// renews it, so a lock takes effect at once and voids whatever was under way. The notes are
// resealed into a copy of the envelope on every change and written `saveDelay` after the last
// one, or at once by `flush()`; the sealed envelope, not the notes, is what is written, so
// changes that could not be written survive a lock.
class VaultController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<VaultNote> notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(bool unlocked READ isUnlocked NOTIFY unlockedChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool dirty READ isDirty NOTIFY dirtyChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QUuid selection READ selectionId WRITE setSelectionId NOTIFY selectionChanged)
    Q_PROPERTY(QString credential READ credential WRITE setCredential NOTIFY credentialChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool useRecovery READ useRecovery WRITE setUseRecovery NOTIFY useRecoveryChanged)
    Q_PROPERTY(bool creating READ isCreating NOTIFY creatingChanged)
    Q_PROPERTY(bool changingPassword READ isChangingPassword NOTIFY changingPasswordChanged)
    Q_PROPERTY(QString recoveryDisplay READ recoveryDisplayText NOTIFY recoveryDisplayChanged)
    Q_PROPERTY(int idleMinutes READ idleMinutes WRITE setIdleMinutes NOTIFY idleMinutesChanged)

public:
    // A clock that keeps counting while the computer sleeps; tests give their own.
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Services {
        UserDefaults *defaults = nullptr;
        ApplicationPresenters presenters;
        VaultComputerUnlock *computerUnlock = nullptr;
        Clock clock;
        // The buses the system's locks are told on; none is the system's own.
        std::optional<QDBusConnection> systemBus;
        std::optional<QDBusConnection> sessionBus;
    };

    static constexpr std::chrono::milliseconds idleTick{5000};

    // `observingSystem`: lock on idle time and when the computer sleeps, locks its screen or
    // changes to another user. Missing services are the shared ones.
    VaultController(bool observingSystem, std::chrono::milliseconds saveDelay, Services services);
    ~VaultController() override;

    // Made on first use, observing the system, saving half a second after the last change.
    static VaultController &shared();
    // Whether a vault was opened or created in this run of the program.
    static bool isLive();
    // The application's presenters, for the shared controller's panels and alerts.
    static void setSharedPresenters(const ApplicationPresenters &presenters);

    // The published state.
    const QList<VaultNote> &notes() const { return m_notes.notes(); }
    bool isUnlocked() const { return m_unlocked; }
    bool isLoaded() const { return m_loaded; }
    bool isBusy() const { return m_busy; }
    bool isDirty() const { return m_dirty; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<QUuid> &selection() const { return m_selection; }
    QUuid selectionId() const { return m_selection.value_or(QUuid()); }
    void setSelection(const std::optional<QUuid> &selection);
    void setSelectionId(const QUuid &id) { setSelection(id.isNull() ? std::nullopt : std::optional(id)); }
    const QString &credential() const { return m_credential; }
    void setCredential(const QString &text);
    const QString &confirmation() const { return m_confirmation; }
    void setConfirmation(const QString &text);
    bool useRecovery() const { return m_useRecovery; }
    void setUseRecovery(bool recovery);
    bool isCreating() const { return m_creating; }
    bool isChangingPassword() const { return m_changingPassword; }
    const std::optional<QString> &recoveryDisplay() const { return m_recoveryDisplay; }
    QString recoveryDisplayText() const { return m_recoveryDisplay.value_or(QString()); }
    int idleMinutes() const { return m_idleMinutes; }
    void setIdleMinutes(int minutes);
    // What the window writes: the banner's close, the password form's Cancel and the
    // recovery screen's confirmation.
    void setError(std::optional<QString> error) { assign(m_error, std::move(error), &VaultController::errorChanged); }
    void setCreating(bool creating) { assign(m_creating, creating, &VaultController::creatingChanged); }
    void setRecoveryDisplay(std::optional<QString> key)
    {
        assign(m_recoveryDisplay, std::move(key), &VaultController::recoveryDisplayChanged);
    }

    // Derived.
    bool isFrontmost() const;
    std::optional<QUuid> localID() const;
    bool hasRecovery() const;
    const std::optional<VaultEnvelope> &envelope() const { return m_envelope; }
    std::optional<QString> filePath() const;
    bool isSavePending() const { return m_pendingSave.isActive(); }
    QUuid generation() const { return m_generation; }

    // The window.
    void setHost(VaultHost *host);
    void show();
    // Input in the vault window: postpones the idle lock.
    void noteActivity();
    // The window was closed or miniaturized.
    void windowHidden() { lock(); }

    void lock();
    // The idle rule, run every `idleTick` while observing the system.
    void checkIdle();

    // Opening, creating and unlocking.
    void openPanel();
    void load(const QUrl &url);
    // A vault file the person opened from an editor window: the window, then the file, locked.
    void openFile(const QUrl &url)
    {
        show();
        load(url);
    }
    void beginCreate();
    void create();
    void unlock();
    void unlockWithMac();
    void enableMacUnlock();
    void disableMacUnlock();

    // Notes and saving.
    void saveNotes(const QList<VaultNote> &notes);
    bool flush();
    void edit(const QUuid &id, const std::optional<QString> &title, const std::optional<QString> &text);
    void addNote();
    void deleteNote();

    // Files: a text file in as a new note, a note out as plain text, an encrypted copy of the
    // vault, and the vault's file to the Trash.
    void importText();
    void exportText();
    void backup();
    void deleteVault();
    void deleteVaultFile(const QUrl &url);

    // Credentials.
    void setChangingPassword(bool changing);
    void changePassword();
    void recovery();
    void saveRecovery();

signals:
    void notesChanged();
    void unlockedChanged();
    void loadedChanged();
    void busyChanged();
    void dirtyChanged();
    void errorChanged();
    void selectionChanged();
    void credentialChanged();
    void confirmationChanged();
    void useRecoveryChanged();
    void creatingChanged();
    void changingPasswordChanged();
    void recoveryDisplayChanged();
    void idleMinutesChanged();
    // Something a derived value reads changed (`localID`, `isFrontmost`).
    void changed();

private:
    template <typename Field, typename Value>
    void assign(Field &field, Value &&value, void (VaultController::*signal)());
    void setBusy(bool busy) { assign(m_busy, busy, &VaultController::busyChanged); }
    void setDirty(bool dirty) { assign(m_dirty, dirty, &VaultController::dirtyChanged); }
    void setUnlocked(bool unlocked) { assign(m_unlocked, unlocked, &VaultController::unlockedChanged); }
    void setLoaded(bool loaded) { assign(m_loaded, loaded, &VaultController::loadedChanged); }
    void fail(const VaultError &error);
    void setNotes(VaultEncodedNotes notes);
    void clearNoteEditor();
    void forgetKey();
    std::chrono::milliseconds now() const { return m_clock(); }
    QString localKey() const;
    UserDefaults &defaults() const;
    const ApplicationPresenters &presenters() const;

    // Opening: the bytes of a vault file within the size limit, decoded.
    struct Read {
        QByteArray bytes;
        VaultEnvelope envelope;
    };
    std::expected<Read, VaultError> readVault(const QString &path) const;
    bool refreshBeforeUnlock();
    std::expected<void, VaultError> accept(SecretBytes key, std::optional<QList<VaultNote>> notes);
    void readComputerKey(const QUuid &localId);
    // Removes this computer's unlock item and its entry; `done` learns whether none is left.
    void removeComputerUnlock(std::function<void(bool removed)> done);

    // Files the person chose.
    bool isOpenVaultFile(const QString &path) const;
    static bool hasVaultExtension(const QString &path);
    std::optional<QString> chooseSaveLocation(const QString &name, const QString &message, const QString &extension) const;
    static std::expected<void, QString> writeChosen(const QString &path, QByteArrayView bytes, bool secret);
    static std::expected<QString, VaultError> readImport(const QString &path);
    void switchToBackup(const QString &path);

    // Runs `work` on the thread pool and `apply` with its result on this thread, unless a lock
    // came in between.
    template <typename Work, typename Apply>
    void inBackground(Work work, Apply apply);

    static bool s_isLive;

    // None: the standard defaults of the moment, which tests replace.
    UserDefaults *m_defaults;
    ApplicationPresenters m_presenters;
    VaultComputerUnlock *m_computerUnlock;
    std::unique_ptr<VaultComputerUnlock> m_ownComputerUnlock;
    Clock m_clock;

    VaultEncodedNotes m_notes;
    bool m_unlocked = false;
    bool m_loaded = false;
    bool m_busy = false;
    bool m_dirty = false;
    std::optional<QString> m_error;
    std::optional<QUuid> m_selection;
    QString m_credential;
    QString m_confirmation;
    bool m_useRecovery = false;
    bool m_creating = false;
    bool m_changingPassword = false;
    std::optional<QString> m_recoveryDisplay;
    int m_idleMinutes = 5;

    std::optional<VaultEnvelope> m_envelope;
    std::optional<SecretBytes> m_key;
    std::optional<VaultFile> m_file;
    VaultHost *m_host = nullptr;
    QUuid m_generation = QUuid::createUuid();
    bool m_authenticating = false;
    std::chrono::milliseconds m_lastActivity{};
    VaultSystemLocks *m_systemLocks = nullptr;
    QTimer m_idleTimer;
    QTimer m_pendingSave;
    // Set while the note view is being emptied on the controller's behalf, whose edits are not
    // the person's.
    bool m_clearingEditor = false;
};

template <typename Field, typename Value>
void VaultController::assign(Field &field, Value &&value, void (VaultController::*signal)())
{
    if (field == value)
        return;
    field = std::forward<Value>(value);
    emit(this->*signal)();
}
