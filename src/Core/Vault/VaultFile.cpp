#include "Core/Vault/VaultFile.h"

#include "Core/Vault/VaultCrypto.h"
#include "Platform/AtomicFile.h"
#include "Platform/CryptoLibrary.h"

#include <QFile>

#include <array>
#include <future>
#include <cerrno>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Code = VaultError::Code;

std::unexpected<VaultError> conflict()
{
    return std::unexpected(VaultError::of(Code::conflict));
}

std::unexpected<VaultError> fileFailure(const FileWriteError &error)
{
    if (error.code == FileWriteError::Code::alreadyExists)
        return conflict();
    return std::unexpected(VaultError::withMessage(Code::file, error.message));
}

// A descriptor closed when dropped, which also lets go of its lock.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

    int get() const { return m_fd; }

private:
    int m_fd;
};

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The regular file now at `path`, open and locked for this process alone among those that lock
// it too. The lock binds only our own processes: a sync agent or an editor that does not lock can
// still write between the check and the replacement, which the atomic rename at least keeps from
// tearing either file. A file replaced while this process waited for its lock is let go and the
// new one taken, so that the check always reads the file the path names. None when the path
// names no readable regular file.
std::optional<Descriptor> openLocked(const QByteArray &path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Without blocking, so that a pipe put in the vault's place cannot hang the save.
        Descriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat opened {};
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return std::nullopt;
        int locked = -1;
        do
            locked = ::flock(file.get(), LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
            return std::nullopt;
        struct stat named {};
        if (::stat(path.constData(), &named) != 0)
            return std::nullopt;
        if (sameFile(opened, named))
            return file;
    }
    return std::nullopt;
}

// The whole file behind `fd`, or none when it cannot be read or holds more than a vault may.
std::optional<QByteArray> readWhole(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size > VaultCrypto::largestFile)
        return std::nullopt;
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > VaultCrypto::largestFile)
                return std::nullopt;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, VaultCrypto::largestFile + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > VaultCrypto::largestFile)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

bool sameDigest(const QByteArray &one, const QByteArray &other)
{
    const CryptoLibrary::Ciphers *crypto = CryptoLibrary::ciphers();
    return crypto && one.size() == other.size() && crypto->constantTimeCompare(one.constData(), other.constData(), size_t(one.size())) == 0;
}

} // namespace

VaultFile::VaultFile(QString path, const std::optional<QByteArray> &existing) : m_path(std::move(path))
{
    if (existing)
        m_fingerprint = digest(*existing);
}

std::optional<QByteArray> VaultFile::digest(QByteArrayView bytes)
{
    const CryptoLibrary::Digests *crypto = CryptoLibrary::digests();
    if (!crypto)
        return std::nullopt;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(crypto->newContext(), crypto->freeContext);
    std::array<unsigned char, EVP_MAX_MD_SIZE> out {};
    unsigned int size = 0;
    if (!context || crypto->initialise(context.get(), crypto->sha256(), nullptr) != 1
        || crypto->update(context.get(), bytes.data(), size_t(bytes.size())) != 1
        || crypto->finish(context.get(), out.data(), &size) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(size));
}

std::expected<void, VaultError> VaultFile::save(const VaultEnvelope &envelope)
{
    if (!m_fingerprint)
        return create(envelope.toJson());
    // Encoded on a worker while the file on disk is checked: for a large vault, writing its boxes
    // as Base64 takes about as long as reading and hashing the old file.
    std::future<QByteArray> json = std::async(std::launch::async | std::launch::deferred, [&envelope] { return envelope.toJson(); });
    return replace(json);
}

std::expected<void, VaultError> VaultFile::create(const QByteArray &json)
{
    struct stat present {};
    if (::lstat(QFile::encodeName(m_path).constData(), &present) == 0)
        return conflict();
    const std::optional<QByteArray> written = digest(json);
    if (!written)
        return std::unexpected(VaultError::of(Code::cipher));
    AtomicFile::Options options;
    options.mode = S_IRUSR | S_IWUSR;
    options.replaceExisting = false;
    if (const auto saved = AtomicFile::write(m_path, json, options); !saved)
        return fileFailure(saved.error());
    m_fingerprint = written;
    return {};
}

std::expected<void, VaultError> VaultFile::replace(std::future<QByteArray> &encoded)
{
    // Held until the new file is in place, so that a save of another of our processes waits.
    const std::optional<Descriptor> locked = openLocked(QFile::encodeName(m_path));
    if (!locked)
        return conflict();
    const std::optional<QByteArray> onDisk = readWhole(locked->get());
    if (!onDisk)
        return conflict();
    const std::optional<QByteArray> seen = digest(*onDisk);
    if (!seen || !sameDigest(*seen, *m_fingerprint))
        return conflict();
    const QByteArray json = encoded.get();
    const std::optional<QByteArray> written = digest(json);
    if (!written)
        return std::unexpected(VaultError::of(Code::cipher));
    if (const auto saved = AtomicFile::write(m_path, json); !saved)
        return fileFailure(saved.error());
    m_fingerprint = written;
    return {};
}
