/*
 * Reads saved fuzzer inputs and mutates them, taking each random choice from the caller's
 * generator, so a generator seeded alike replays the same inputs.
 */
#include "support/FuzzInputs.h"

#include <QDir>
#include <QFile>

namespace FuzzInputs {

QList<QByteArray> corpus(const QString &folder)
{
    QList<QByteArray> inputs;
    const QDir directory(folder);
    for (const QString &name : directory.entryList(QDir::Files, QDir::Name)) {
        QFile file(directory.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            inputs.append(file.readAll());
    }
    return inputs;
}

qsizetype below(qsizetype bound, std::mt19937 &random)
{
    // Both ends are inclusive: a bound of 4 gives 0 to 3. An empty range draws nothing from the
    // generator.
    return bound <= 0 ? 0 : std::uniform_int_distribution<qsizetype>(0, bound - 1)(random);
}

// Neither seeds nor tokens may be empty, since below() still gives index 0 for them.
QByteArray scrambled(QByteArray bytes, const QList<QByteArray> &seeds, std::span<const char *const> tokens,
                     std::mt19937 &random)
{
    for (int changes = 1 + int(below(4, random)); changes > 0; --changes) {
        switch (below(6, random)) {
        case 0:
            if (!bytes.isEmpty())
                bytes[below(bytes.size(), random)] = char(random());
            break;
        case 1:
            // The added one lets the position be the end, so a byte can also be appended.
            bytes.insert(below(bytes.size() + 1, random), char(random()));
            break;
        case 2:
            bytes.truncate(below(bytes.size() + 1, random));
            break;
        case 3:
            bytes.remove(below(bytes.size(), random), below(16, random));
            break;
        case 4: {
            const QByteArray &other = seeds[below(seeds.size(), random)];
            bytes.insert(below(bytes.size() + 1, random), other.mid(below(other.size(), random), below(64, random)));
            break;
        }
        default:
            bytes.insert(below(bytes.size() + 1, random), tokens[below(qsizetype(tokens.size()), random)]);
        }
    }
    return bytes;
}

} // namespace FuzzInputs
