// The vault's costs beside their floors, in one run, alternating: creating a vault and unlocking
// one that holds 64 KiB of notes, each beside `openssl kdf … PBKDF2` with the vault's 600,000
// rounds (the same derivation as a command, its own start included); and saving the largest
// vault there can be (5 MiB of notes, about 7 MiB of file) beside one read, two SHA-256 and one
// atomic write of the same bytes, which is all a guarded save must do. Medians of the runs.
//
//   vault_bench [--runs N]      default: 5
//
// Other arguments (those bench/run gives every program) are ignored. Prints "unlock ratio R" last.

#include "Core/Vault/VaultController.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultEncodedNotes.h"
#include "Core/Vault/VaultFile.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Platform/AtomicFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

const QString password = QStringLiteral("correct horse battery staple");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void fail(const char *what, const QString &why)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(why));
    std::exit(1);
}

// The same derivation as a command: PBKDF2-HMAC-SHA256, 32 bytes, 600,000 rounds.
void opensslDerivation()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
                   QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:") + password,
                   QStringLiteral("-kdfopt"), QStringLiteral("salt:0123456789abcdef0123456789abcdef"),
                   QStringLiteral("-kdfopt"), QStringLiteral("iter:600000"), QStringLiteral("PBKDF2")});
    if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
        fail("openssl kdf", QString::fromUtf8(openssl.readAllStandardError()));
}

QList<VaultNote> notesOf(qsizetype bytes, qsizetype perNote)
{
    QList<VaultNote> notes;
    for (qsizetype made = 0; made < bytes; made += perNote)
        notes.append({QUuid::createUuid(), QStringLiteral("Note %1").arg(notes.size()),
                      QString(std::min(perNote, bytes - made), QLatin1Char('n'))});
    return notes;
}

// A vault file at `path` holding `notes`, and its content key.
SecretBytes writeVault(const QString &path, const QList<VaultNote> &notes)
{
    auto created = VaultCrypto::create(password);
    if (!created)
        fail("create", created.error().message);
    if (const auto updated = VaultCrypto::update(created->envelope, notes, created->key); !updated)
        fail("update", updated.error().message);
    VaultFile file(path);
    if (const auto saved = file.save(created->envelope); !saved)
        fail("save", saved.error().message);
    return created->key;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("read", path);
    return file.readAll();
}

// One keystroke in a 100 KB note of `total` bytes of notes, as the controller takes it (the
// edited note encoded, the list's JSON joined, sealed into a copy of the envelope), beside
// sealing the same bytes alone, which every change must do. Medians in milliseconds.
void perEdit(qsizetype total, int runs)
{
    const qsizetype edited = std::min<qsizetype>(100 * 1000, total);
    QList<VaultNote> notes = notesOf(total, edited);
    auto created = VaultCrypto::create(password);
    if (!created)
        fail("create", created.error().message);
    VaultEncodedNotes encoded(notes);
    std::vector<double> edits, seals;
    for (int run = 0; run < runs * 4; ++run) {
        notes[0].text[run % edited] = QLatin1Char(run % 2 ? 'e' : 'n');
        edits.push_back(secondsOf([&] {
            VaultEncodedNotes next = encoded.with(notes);
            VaultEnvelope copy = created->envelope;
            if (!VaultCrypto::updateEncoded(copy, next.pieces(), created->key))
                fail("edit", QStringLiteral("not sealed"));
            encoded = std::move(next);
        }));
        const SecretBytes payload = encoded.payload();
        seals.push_back(secondsOf([&] {
            if (!VaultCrypto::seal(created->key, payload.view(), "aad"))
                fail("seal", QStringLiteral("not sealed"));
        }));
    }
    std::printf("edit a 100 KB note of %lld bytes of notes: %.2f ms beside a seal of %.2f ms; edit ratio %.2f (target <= 2)\n",
                qlonglong(total), median(edits) * 1e3, median(seals) * 1e3, median(edits) / median(seals));
}

// Unlocking through the controller: the derivation on the thread pool, the notes shown on the
// main thread. With `longestStall`, the longest the main thread's event loop went without
// turning meanwhile, in seconds (a 1 ms timer watches, so the timing itself is not kept).
double controllerUnlock(const QString &path, double *longestStall = nullptr)
{
    VaultController controller(false, std::chrono::milliseconds(500), VaultController::Services());
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setInterval(1);
    turns.setTimerType(Qt::PreciseTimer);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        *longestStall = std::max(*longestStall, double(sinceTurn.nsecsElapsed()) / 1e9);
        sinceTurn.restart();
    });
    return secondsOf([&] {
        controller.load(QUrl::fromLocalFile(path));
        controller.setCredential(password);
        controller.unlock();
        QEventLoop loop;
        QObject::connect(&controller, &VaultController::busyChanged, &loop, &QEventLoop::quit);
        sinceTurn.start();
        if (longestStall)
            turns.start();
        if (controller.isBusy())
            loop.exec();
        turns.stop();
        if (!controller.isUnlocked())
            fail("controller unlock", controller.errorText());
    });
}

// Hands the import its file, as a person choosing it would.
class ChosenFile : public FilePanelPresenter {
public:
    explicit ChosenFile(QString path) : m_url(QUrl::fromLocalFile(std::move(path))) {}
    QList<QUrl> chooseFilesToOpen(const OpenPanel &) override { return {m_url}; }
    QList<QUrl> chooseFolders(const FolderPanel &) override { return {}; }
    std::optional<QUrl> chooseSaveLocation(const SavePanel &) override { return std::nullopt; }

private:
    QUrl m_url;
};

// Runs the event loop until the controller is no longer busy; the longest the main thread went
// without turning meanwhile, in seconds (a 1 ms timer watches).
double awaitIdle(VaultController &controller)
{
    double longest = 0;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setInterval(1);
    turns.setTimerType(Qt::PreciseTimer);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e9);
        sinceTurn.restart();
    });
    QEventLoop loop;
    QObject::connect(&controller, &VaultController::busyChanged, &loop, &QEventLoop::quit);
    sinceTurn.start();
    turns.start();
    if (controller.isBusy())
        loop.exec();
    return longest;
}

void unlockThrough(VaultController &controller, const QString &path)
{
    controller.load(QUrl::fromLocalFile(path));
    controller.setCredential(password);
    controller.unlock();
    awaitIdle(controller);
    if (!controller.isUnlocked())
        fail("controller unlock", controller.errorText());
}

// Importing the largest text file a vault's list can take into an empty vault, beside what it
// must do, each timed alone: one read, one strict UTF-8 check and one seal of the new list.
void importing(const QTemporaryDir &folder, int runs)
{
    const QString text = folder.filePath(QStringLiteral("Import.txt"));
    const QByteArray bytes(VaultCrypto::largestPayload - 4096, 'i');
    if (!AtomicFile::write(text, bytes))
        fail("import file", text);
    const QString vault = folder.filePath(QStringLiteral("Import.halvenorvault"));
    const SecretBytes key = writeVault(vault, {});
    const QString decoded = QString::fromLatin1(bytes);
    ChosenFile panel(text);
    VaultController::Services services;
    services.presenters.filePanels = &panel;
    std::vector<double> imports, floors, reads, checks, seals;
    for (int run = 0; run < runs; ++run) {
        VaultController controller(false, std::chrono::milliseconds(60'000), services);
        unlockThrough(controller, vault);
        imports.push_back(secondsOf([&] {
            controller.importText();
            awaitIdle(controller);
        }));
        if (controller.notes().size() != 1)
            fail("import", controller.errorText());
        controller.lock();
        const double read = secondsOf([&] { readWhole(text); });
        const double check = secondsOf([&] {
            if (!TextFileIO::decodeStrictly(bytes, TextEncoding::utf8()))
                fail("check", text);
        });
        // The new list must be encoded to be sealed; both are the seal's part.
        const double seal = secondsOf([&] {
            const VaultEncodedNotes list({{QUuid::createUuid(), QStringLiteral("Import.txt"), decoded}});
            if (!VaultCrypto::seal(key, list.payload().view(), "aad"))
                fail("seal", QStringLiteral("not sealed"));
        });
        reads.push_back(read);
        checks.push_back(check);
        seals.push_back(seal);
        floors.push_back(read + check + seal);
        QFile::remove(vault);
        writeVault(vault, {});
    }
    std::printf("import a %lld-byte text file: %.1f ms beside read + check + seal of %.1f ms; import ratio %.3f (target <= 1.2)\n",
                qlonglong(bytes.size()), median(imports) * 1e3, median(floors) * 1e3, median(imports) / median(floors));
    std::printf("  (read %.1f ms, check %.1f ms, encode and seal %.1f ms)\n", median(reads) * 1e3, median(checks) * 1e3,
                median(seals) * 1e3);
}

// The longest the main thread went without turning while a password change derived its key.
double passwordChangeStall(const QString &path)
{
    VaultController controller(false, std::chrono::milliseconds(500), VaultController::Services());
    unlockThrough(controller, path);
    const QString changed = QStringLiteral("another password, long enough");
    controller.setCredential(changed);
    controller.setConfirmation(changed);
    controller.changePassword();
    const double stall = awaitIdle(controller);
    if (!controller.errorText().isEmpty())
        fail("password change", controller.errorText());
    return stall;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int runs = 5;
    for (int index = 1; index + 1 < argc; ++index)
        if (QByteArrayView(argv[index]) == "--runs")
            runs = std::max(1, std::atoi(argv[index + 1]));
    QTemporaryDir folder;
    const QString unlocked = folder.filePath(QStringLiteral("Notes.halvenorvault"));
    const QList<VaultNote> notes = notesOf(64 * 1024, 4096);
    writeVault(unlocked, notes);
    const QString large = folder.filePath(QStringLiteral("Large.halvenorvault"));
    const QList<VaultNote> largeNotes = notesOf(VaultCrypto::largestPayload - 64 * 1024, 1024 * 1024);
    const SecretBytes largeKey = writeVault(large, largeNotes);
    const QString floorCopy = folder.filePath(QStringLiteral("Floor.halvenorvault"));
    if (!AtomicFile::write(floorCopy, readWhole(large)))
        fail("floor", floorCopy);

    std::vector<double> command, creating, unlocking, saving, floor, controlled;
    double longestStall = 0;
    for (int run = 0; run < runs; ++run) {
        command.push_back(secondsOf(opensslDerivation));
        creating.push_back(secondsOf([&] {
            const QString path = folder.filePath(QStringLiteral("New %1.halvenorvault").arg(run));
            writeVault(path, {});
        }));
        command.push_back(secondsOf(opensslDerivation));
        controlled.push_back(controllerUnlock(unlocked));
        controllerUnlock(unlocked, &longestStall);
        command.push_back(secondsOf(opensslDerivation));
        unlocking.push_back(secondsOf([&] {
            const auto envelope = VaultCrypto::decode(readWhole(unlocked));
            if (!envelope)
                fail("decode", envelope.error().message);
            const auto key = VaultCrypto::unlock(*envelope, password, false);
            if (!key)
                fail("unlock", key.error().message);
            if (const auto read = VaultCrypto::notes(*envelope, *key); !read || read->size() != notes.size())
                fail("notes", QStringLiteral("not read back"));
        }));
        // The save of a vault open in the window: its envelope in memory, its file last seen.
        const QByteArray bytes = readWhole(large);
        auto envelope = VaultCrypto::decode(bytes);
        if (!envelope || !VaultCrypto::update(*envelope, largeNotes, largeKey))
            fail("large", QStringLiteral("could not be resealed"));
        VaultFile file(large, bytes);
        const QByteArray written = envelope->toJson();
        const auto save = [&] {
            saving.push_back(secondsOf([&] {
                if (const auto saved = file.save(*envelope); !saved)
                    fail("save", saved.error().message);
            }));
        };
        const auto floorOfSave = [&] {
            floor.push_back(secondsOf([&] {
                const QByteArray onDisk = readWhole(floorCopy);
                if (!VaultFile::digest(onDisk) || !VaultFile::digest(written) || !AtomicFile::write(floorCopy, written))
                    fail("floor", floorCopy);
            }));
        };
        // Each goes first in every other run, so that neither always finds the disk busy with the
        // other's writing.
        if (run % 2) {
            floorOfSave();
            save();
        } else {
            save();
            floorOfSave();
        }
    }
    importing(folder, runs);
    const QString changing = folder.filePath(QStringLiteral("Changing.halvenorvault"));
    writeVault(changing, notes);
    std::printf("longest main-thread stall while a password change derives: %.1f ms (target < one frame, 16.7 ms)\n",
                passwordChangeStall(changing) * 1e3);
    const double commandMedian = median(command);
    std::printf("openssl kdf PBKDF2, 600000 rounds: %.3f s (median of %zu)\n", commandMedian, command.size());
    std::printf("create a vault: %.3f s; ratio %.3f (target <= 1.05)\n", median(creating), median(creating) / commandMedian);
    std::printf("save a %lld-byte vault: %.1f ms beside a floor of %.1f ms; save ratio %.3f (target <= 1.3)\n",
                qlonglong(QFile(large).size()), median(saving) * 1e3, median(floor) * 1e3, median(saving) / median(floor));
    for (const qsizetype total : {qsizetype(64 * 1024), qsizetype(1024 * 1024), VaultCrypto::largestPayload - 64 * 1024})
        perEdit(total, runs);
    std::printf("unlock through the controller: %.3f s; controller ratio %.3f (target <= 1.1)\n", median(controlled),
                median(controlled) / commandMedian);
    std::printf("longest main-thread stall while deriving: %.1f ms (target < one frame, 16.7 ms)\n", longestStall * 1e3);
    std::printf("unlock a vault of 64 KiB of notes: %.3f s\n", median(unlocking));
    std::printf("unlock ratio %.3f\n", median(unlocking) / commandMedian);
    return 0;
}
