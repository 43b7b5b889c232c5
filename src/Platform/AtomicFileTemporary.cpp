#include "Platform/AtomicFileTemporary.h"

#include "Platform/LogCategories.h"

#include <QDebug>
#include <QFile>

#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves room for the dot and the suffix within the longest name a folder takes.
constexpr qsizetype longestStem = 200;
// A random 64-bit number spelled in base 36 is shorter than this once in 180,000 draws.
constexpr qsizetype shortestSuffix = 10;
// The largest 64-bit number, "3w5e11264sgsf", in base 36.
constexpr qsizetype longestSuffix = 13;

// The bytes of a name, cut to at most `longestStem` without splitting a UTF-8 character.
QByteArrayView stemOf(QByteArrayView name)
{
    if (name.size() <= longestStem)
        return name;
    qsizetype cut = longestStem;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.first(cut);
}

// Whether `suffix` spells a random number as the temporary name does. It must hold a digit and
// a letter both: a word or a date after the dot is a person's name for a file, never ours.
bool isRandomSuffix(QByteArrayView suffix)
{
    if (suffix.size() < shortestSuffix || suffix.size() > longestSuffix || suffix.front() == '0')
        return false;
    bool digit = false;
    bool letter = false;
    for (const char unit : suffix) {
        const bool isDigit = unit >= '0' && unit <= '9';
        const bool isLetter = unit >= 'a' && unit <= 'z';
        if (!isDigit && !isLetter)
            return false;
        digit = digit || isDigit;
        letter = letter || isLetter;
    }
    bool fits = false;
    (void)suffix.toULongLong(&fits, 36);
    return digit && letter && fits;
}

bool isLeftOver(const struct stat &status, uid_t user, time_t now)
{
    return S_ISREG(status.st_mode) && status.st_uid == user
           && now - status.st_mtime > time_t(AtomicFileTemporary::leftoverAge.count());
}

// Removes those of `names` in `folder` that are regular, this user's and unchanged for
// `leftoverAge`; returns how many went.
int removeLeftOvers(const QByteArray &folder, const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return 0;
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    const uid_t user = ::geteuid();
    const time_t now = std::time(nullptr);
    int removed = 0;
    for (const QByteArray &name : names) {
        struct stat status {};
        if (::fstatat(descriptor, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !isLeftOver(status, user, now))
            continue;
        if (::unlinkat(descriptor, name.constData(), 0) != 0)
            continue;
        ++removed;
        qCInfo(lcFiles).noquote() << QStringLiteral("Removed “%1”, left behind by a save that did not finish.")
                                         .arg(QFile::decodeName(folder + '/' + name));
    }
    ::close(descriptor);
    return removed;
}

} // namespace

namespace AtomicFileTemporary {

std::optional<QByteArray> name(QByteArrayView target, quint64 random)
{
    const QByteArray suffix = QByteArray::number(random, 36);
    if (!isRandomSuffix(suffix))
        return std::nullopt;
    return QByteArray('.' + stemOf(target).toByteArray() + '.' + suffix);
}

bool isNameFor(QByteArrayView name, QByteArrayView target)
{
    const QByteArrayView stem = stemOf(target);
    return !stem.isEmpty() && name.size() > stem.size() + 2 && name.front() == '.'
           && name.sliced(1, stem.size()) == stem && name[stem.size() + 1] == '.'
           && isRandomSuffix(name.sliced(stem.size() + 2));
}

bool isName(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return name.startsWith('.') && dot > 1 && dot - 1 <= longestStem && isRandomSuffix(name.sliced(dot + 1));
}

int removeLeftovers(const QByteArray &folder, std::optional<QByteArrayView> target)
{
    QList<QByteArray> names;
    for (const QByteArray &name : namesIn(folder)) {
        if (!target || isNameFor(name, *target))
            names.append(name);
    }
    return removeLeftOvers(folder, names);
}

QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *directory = ::opendir(folder.constData());
    if (!directory)
        return names;
    while (const dirent *entry = ::readdir(directory)) {
        if (isName(entry->d_name))
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(directory);
    return names;
}

int removeLeftovers(const QByteArray &folder, const QList<QByteArray> &names, QByteArrayView target)
{
    QList<QByteArray> own;
    for (const QByteArray &name : names) {
        if (isNameFor(name, target))
            own.append(name);
    }
    return removeLeftOvers(folder, own);
}

} // namespace AtomicFileTemporary
