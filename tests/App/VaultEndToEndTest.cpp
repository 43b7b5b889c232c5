#include "EndToEndFixture.h"

#include "Core/PrivateBus.h"
#include "Core/Vault/VaultCrypto.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStandardPaths>

namespace {

const QString fixture = QStringLiteral(HALVENOR_SOURCE_DIR "/tests/Core/Vault/known-answer.halvenorvault");
const QString password = u"correct horse battery staple"_qs;
const QString typedLine = u"A line typed into the vault. "_qs;
// A caret blinks in the field and in the note; any change of screen differs in far more.
constexpr int caretPixels = 400;

// How many pixels differ between two pictures of one window; all of them when the sizes differ.
qsizetype differingPixels(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return qsizetype(one.width()) * one.height();
    qsizetype differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            differing += one.pixel(x, y) != other.pixel(x, y);
    return differing;
}

// The vault as a person meets it: opened from the command line, unlocked by typing, written
// in, given a recovery key saved to a file, closed; then locked by the screen saver. The
// program runs on a session bus of the test's own, never the user's.
class VaultEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        QDir().mkpath(pathFor(u"bus"_qs));
        bus = std::make_unique<PrivateBus>(pathFor(u"bus"_qs));
        if (bus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (./scripts/install-deps)";
        vaultPath = work() + u"/Known.halvenorvault"_qs;
        ASSERT_TRUE(QFile::copy(fixture, vaultPath));
        QFile::setPermissions(vaultPath, QFile::ReadOwner | QFile::WriteOwner);
    }

    void start()
    {
        launch(first, {vaultPath},
               {{u"DBUS_SESSION_BUS_ADDRESS"_qs, bus->address()}, {u"DBUS_SYSTEM_BUS_ADDRESS"_qs, bus->address()}});
        const std::optional<QString> found = display.waitForWindow(u"^Halvenor Vault$"_qs);
        ASSERT_TRUE(found) << shownTitles();
        vaultWindow = *found;
        ASSERT_TRUE(waitUntilPainted(vaultWindow));
        waitUntilStill(vaultWindow);
    }
    QImage picture() const { return display.grab(vaultWindow).value_or(QImage()); }
    // Until the window shows something else than `before`, and then holds still.
    bool waitForChangeFrom(const QImage &before)
    {
        const bool changed = waitUntil([&] { return differingPixels(picture(), before) > caretPixels; });
        waitUntilStill(vaultWindow);
        return changed;
    }
    bool waitForPicture(const QImage &expected)
    {
        return waitUntil([&] { return differingPixels(picture(), expected) <= caretPixels; });
    }
    // Types the password into the unlock screen and waits for the notes.
    void unlock()
    {
        typeInto(vaultWindow, {password});
        waitUntilStill(vaultWindow);
        const QImage typed = picture();
        press({u"Return"_qs});
        ASSERT_TRUE(waitForChangeFrom(typed)) << "the unlock screen stayed";
    }
    std::optional<VaultEnvelope> envelopeOnDisk() const
    {
        const auto envelope = VaultCrypto::decode(contents(vaultPath));
        return envelope ? std::optional(*envelope) : std::nullopt;
    }

    std::unique_ptr<PrivateBus> bus;
    QString vaultPath;
    QString vaultWindow;
};

TEST_F(VaultEndToEndTest, APersonUnlocksWritesSavesAKeyAndTheScreenSaverLocks)
{
    start();
    EXPECT_TRUE(waitForFocus(vaultWindow)) << "the vault window does not have the keyboard";
    screenshot(vaultWindow, u"vault-e2e-unlock"_qs);
    unlock();
    // The note is what is typed next.
    typeInto(vaultWindow, {typedLine, u"ctrl+s"_qs});
    screenshot(vaultWindow, u"vault-e2e-notes"_qs);

    const qsizetype before = visibleWindows().size();
    press({u"alt+s"_qs});
    ASSERT_TRUE(waitForMoreWindowsThan(before)) << "the Security menu did not open";
    const QImage notes = picture();
    press({u"c"_qs});
    ASSERT_TRUE(waitForChangeFrom(notes)) << "no recovery key was shown";
    screenshot(vaultWindow, u"vault-e2e-recovery"_qs);
    press({u"alt+s"_qs});
    const std::optional<QString> panel = display.waitForWindow(u"^Save As$"_qs);
    ASSERT_TRUE(panel) << shownTitles();
    ASSERT_TRUE(waitForFocus(*panel));
    const QString keyPath = work() + u"/recovery-key.txt"_qs;
    press({u"ctrl+a"_qs});
    ASSERT_TRUE(display.xdotool({u"type"_qs, u"--delay"_qs, u"30"_qs, keyPath}));
    press({u"Return"_qs});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(keyPath); })) << shownTitles();
    typeInto(vaultWindow, {u"ctrl+w"_qs});
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows().contains(vaultWindow); })) << shownTitles();

    const std::optional<VaultEnvelope> envelope = envelopeOnDisk();
    ASSERT_TRUE(envelope);
    const auto byPassword = VaultCrypto::unlock(*envelope, password, false);
    ASSERT_TRUE(byPassword);
    const auto notesOnDisk = VaultCrypto::notes(*envelope, *byPassword);
    ASSERT_TRUE(notesOnDisk && !notesOnDisk->isEmpty());
    EXPECT_TRUE(notesOnDisk->constFirst().text.startsWith(typedLine)) << notesOnDisk->constFirst().text.toStdString();
    const QStringList keyLines = QString::fromUtf8(contents(keyPath)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(keyLines.isEmpty());
    const auto byKey = VaultCrypto::unlock(*envelope, keyLines.constLast(), true);
    ASSERT_TRUE(byKey) << keyLines.constLast().toStdString();
    EXPECT_EQ(VaultCrypto::notes(*envelope, *byKey).value_or(QList<VaultNote>()), *notesOnDisk);
    if (!QStandardPaths::findExecutable(u"python3"_qs).isEmpty()) {
        QProcess outside;
        outside.start(u"python3"_qs, {QStringLiteral(HALVENOR_SOURCE_DIR "/tests/Core/Vault/open-vault.py"), vaultPath, password});
        ASSERT_TRUE(outside.waitForFinished(120'000));
        EXPECT_EQ(outside.exitCode(), 0);
        EXPECT_TRUE(outside.readAllStandardOutput().contains(typedLine.toUtf8()));
    }

    // Again from the start: the screen saver's lock empties the field and leaves the unlock screen.
    first.kill();
    first.waitForFinished(5000);
    start();
    const QImage locked = picture();
    unlock();
    const QImage unlockedPicture = picture();
    QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), u"vault-screen-saver"_qs);
    ASSERT_TRUE(connection.isConnected());
    QDBusMessage activeChanged = QDBusMessage::createSignal(u"/org/freedesktop/ScreenSaver"_qs, u"org.freedesktop.ScreenSaver"_qs,
                                                            u"ActiveChanged"_qs);
    activeChanged << true;
    ASSERT_TRUE(connection.send(activeChanged));
    EXPECT_TRUE(waitForPicture(locked)) << "the window did not return to the empty unlock screen";
    screenshot(vaultWindow, u"vault-e2e-screen-saver-lock"_qs);
    // Had the field kept the password, the second typing would not open the vault.
    typeInto(vaultWindow, {password});
    press({u"Return"_qs});
    EXPECT_TRUE(waitForPicture(unlockedPicture)) << "the password typed again did not unlock";
    QDBusConnection::disconnectFromBus(u"vault-screen-saver"_qs);
}

} // namespace
