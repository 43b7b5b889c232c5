// The vaults bench/vault-typing types into: writes a vault holding `TOTAL` bytes of notes whose
// first note (the one shown when the vault is unlocked) holds `OPEN` bytes, and that note's text
// alone to `TEXT` for the peer to type into. Prints "seal_ms M", the median of 9 seals of the
// whole note list, which the vault does on every keystroke.
//
//   vault_typing_fixture VAULT TEXT TOTAL OPEN
// The password is "correct horse battery staple".

#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultEncodedNotes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Lines of prose, as notes hold, `bytes` long.
QString prose(qsizetype bytes, int seed)
{
    QString text;
    text.reserve(bytes);
    for (int line = 0; text.size() < bytes; ++line)
        text += QStringLiteral("Note %1, line %2: the quick brown fox jumps over the lazy dog.\n").arg(seed).arg(line);
    text.truncate(bytes);
    return text;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: vault_typing_fixture VAULT TEXT TOTAL OPEN\n");
        return 2;
    }
    const qsizetype total = arguments.at(3).toLongLong();
    const qsizetype open = arguments.at(4).toLongLong();
    QList<VaultNote> notes {{QUuid::createUuid(), QStringLiteral("Open"), prose(open, 0)}};
    constexpr qsizetype otherNote = 100'000;
    for (qsizetype filled = open; filled < total; filled += otherNote)
        notes.append({QUuid::createUuid(), QStringLiteral("Note %1").arg(notes.size()),
                      prose(std::min(otherNote, total - filled), int(notes.size()))});
    auto created = VaultCrypto::create(QStringLiteral("correct horse battery staple"));
    if (!created || !VaultCrypto::update(created->envelope, notes, created->key)) {
        std::fprintf(stderr, "the vault could not be made\n");
        return 1;
    }
    if (!write(arguments.at(1), created->envelope.toJson()) || !write(arguments.at(2), notes.constFirst().text.toUtf8())) {
        std::fprintf(stderr, "the files could not be written\n");
        return 1;
    }
    const VaultEncodedNotes encoded(notes);
    std::vector<double> seals;
    for (int run = 0; run < 9; ++run) {
        VaultEnvelope copy = created->envelope;
        QElapsedTimer timer;
        timer.start();
        if (!VaultCrypto::updateEncoded(copy, encoded.pieces(), created->key))
            return 1;
        seals.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(seals.begin(), seals.end());
    std::printf("seal_ms %.3f\n", seals[seals.size() / 2]);
    return 0;
}
