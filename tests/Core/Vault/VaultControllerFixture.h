#pragma once

#include "Core/Vault/VaultComputerUnlock.h"
#include "Core/Vault/VaultController.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultHost.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"

#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QThreadPool>

#include <memory>

// 21 characters, well over the length at which creating a vault refuses a password; 11 are too
// few.
inline const QString vaultPassword = u"correct horse battery"_qs;

// Every write without options of its own finds the disk full, while it lives.
class FullDisk {
public:
    // The replacement is installed by address, so m_io must live until the destructor puts the
    // standard calls back.
    FullDisk() { AtomicFile::replaceStandardIo(&m_io); }
    ~FullDisk() { AtomicFile::replaceStandardIo(nullptr); }
    // A copy's destructor would restore the standard calls while the first object still lives.
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    static ssize_t failing(int, const void *, size_t)
    {
        // Fails as write(2) does, with -1 and the reason in errno. The sync calls stay real.
        errno = ENOSPC;
        return -1;
    }
    const AtomicFile::Io m_io {.write = failing, .fdatasync = ::fdatasync, .fsync = ::fsync};
};

// The file panels, as a person would answer them.
class AnsweringPanels : public FilePanelPresenter {
public:
    QList<QUrl> chooseFilesToOpen(const OpenPanel &) override { return toOpen; }
    QList<QUrl> chooseFolders(const FolderPanel &) override { return {}; }
    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override
    {
        // Recorded before answering, so a panel that the person cancels, with saveAt empty, still
        // counts as asked.
        askedToSave.append(panel);
        return saveAt;
    }

    QList<QUrl> toOpen;
    std::optional<QUrl> saveAt;
    QList<SavePanel> askedToSave;
};

// Gives the same answer to every alert, 0 unless a test sets another, and keeps the alerts for the
// test to look at.
class AnsweringAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        asked.append(alert);
        return answer;
    }

    int answer = 0;
    QList<Alert> asked;
};

// The window as the controller sees it. Its note view behaves as Qt's do: emptying it reports
// an edit of the shown note to "".
class RecordingHost : public VaultHost {
public:
    explicit RecordingHost(VaultController &controller) : m_controller(controller) {}

    void present() override { ++presented; }
    void endEditing() override { ++editingEnded; }
    void clearNoteEditor() override
    {
        ++cleared;
        // The edit goes back into the controller while it is still inside its own call to this
        // method, as a real view's signal would. Without a selection there is no note to report
        // on.
        if (m_controller.selection())
            m_controller.edit(*m_controller.selection(), std::nullopt, QString());
    }
    bool isFrontmost() const override { return false; }

    int presented = 0;
    int editingEnded = 0;
    int cleared = 0;

private:
    // Held by reference, so the controller must be alive whenever the host is called.
    VaultController &m_controller;
};

// Computer unlock with an authority and a keyring of the test's own.
class FakeComputerUnlock : public VaultComputerUnlock {
public:
    void confirmPresence(Done done) override
    {
        ++presenceAsked;
        // Keeps the callback to play a prompt that is still open; otherwise the answer arrives
        // before this call returns.
        if (holdPresence) {
            pending = std::move(done);
            return;
        }
        done(presence);
    }
    void cancelPresence() override
    {
        ++cancelled;
        // pending is emptied before the callback runs, so a second cancel calls nothing and a
        // callback that asks again can leave its own.
        if (Done done = std::exchange(pending, nullptr))
            done(std::unexpected(VaultKeychainError::of(VaultKeychainError::Code::cancelled)));
    }
    void checkRegistered(Done done) override { done(registered); }
    std::expected<SecretBytes, VaultKeychainError> read(const QUuid &id) override
    {
        if (!items.contains(id))
            return std::unexpected(VaultKeychainError::of(VaultKeychainError::Code::itemMissing));
        return SecretBytes(items.value(id));
    }
    std::expected<void, VaultKeychainError> store(const SecretBytes &key, const QUuid &id) override
    {
        items.insert(id, key.view().toByteArray());
        return {};
    }
    std::expected<void, VaultKeychainError> remove(const QUuid &id) override
    {
        // Removing an item that is not there succeeds as well.
        items.remove(id);
        return {};
    }

    // A default std::expected<void> holds success, so presence and registration pass until a test
    // puts an error here.
    std::expected<void, VaultKeychainError> presence;
    std::expected<void, VaultKeychainError> registered;
    bool holdPresence = false;
    Done pending;
    int presenceAsked = 0;
    int cancelled = 0;
    QHash<QUuid, QByteArray> items;
};

class VaultControllerFixture : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        services.defaults = &UserDefaults::standard();
        services.presenters = {&alerts, &panels, nullptr};
        services.computerUnlock = &computer;
        // Reads the field at each call, so a test moves time on by assigning to clockReading.
        services.clock = [this] { return clockReading; };
    }

    void TearDown() override
    {
        // The controller goes first, then its background tasks are waited for, so a late result
        // finds no controller and does not run into the next test.
        controller.reset();
        settle();
        IsolatedTest::TearDown();
    }

    QString vaultPath() const { return pathFor(u"Private.halvenorvault"_qs); }
    QUrl vaultUrl() const { return QUrl::fromLocalFile(vaultPath()); }

    VaultController &make(bool observingSystem = false)
    {
        // saveDelay and services are read here, so a test changes them before calling make. The
        // new controller is built before the old one is destroyed.
        controller = std::make_unique<VaultController>(observingSystem, saveDelay, services);
        return *controller;
    }

    // A vault file with `notes`, made as another copy of the program would; its key.
    SecretBytes writeVault(const QList<VaultNote> &notes, const QString &path)
    {
        std::expected<VaultCrypto::Created, VaultError> created = VaultCrypto::create(vaultPassword);
        EXPECT_TRUE(created);
        EXPECT_TRUE(VaultCrypto::update(created->envelope, notes, created->key));
        writeTestFile(path, created->envelope.toJson());
        return created->key;
    }

    // The notes now in the file at `path`.
    QList<VaultNote> notesOnDisk(const SecretBytes &key, const QString &path) const
    {
        // A file that does not decode, or does not open with this key, gives an empty list just
        // like a vault without notes.
        const auto envelope = VaultCrypto::decode(readTestFile(path));
        if (!envelope)
            return {};
        return VaultCrypto::notes(*envelope, key).value_or(QList<VaultNote>());
    }

    bool awaitNotBusy() { return QTest::qWaitFor([this] { return !controller->isBusy(); }, EventWaits::deadlineMs); }

    // Every background task ended and its result handled.
    static void settle()
    {
        // Tasks first, events second: a task posts its result as it ends, and draining earlier
        // would miss it.
        QThreadPool::globalInstance()->waitForDone();
        EventWaits::drainPostedEvents();
    }

    // An opened and unlocked vault with `notes`; its content key.
    SecretBytes unlocked(const QList<VaultNote> &notes)
    {
        SecretBytes key = writeVault(notes, vaultPath());
        // Uses the controller a test has already made, with its own settings, and makes one
        // otherwise.
        VaultController &vault = controller ? *controller : make();
        vault.load(vaultUrl());
        vault.setCredential(vaultPassword);
        vault.unlock();
        EXPECT_TRUE(awaitNotBusy());
        EXPECT_TRUE(vault.isUnlocked()) << vault.errorText().toStdString();
        return key;
    }

    static VaultNote note(const QString &title, const QString &text) { return {QUuid::createUuid(), title, text}; }

    std::chrono::milliseconds saveDelay{200};
    std::chrono::milliseconds clockReading{10'000'000};
    AnsweringPanels panels;
    AnsweringAlerts alerts;
    FakeComputerUnlock computer;
    VaultController::Services services;
    std::unique_ptr<VaultController> controller;
};
