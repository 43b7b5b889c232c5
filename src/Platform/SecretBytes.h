#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// Bytes that must not outlive their use: keys, passwords, decrypted text. Every copy has memory
// of its own, which is overwritten when the copy is dropped or replaced, so that a secret does not
// stay behind in freed memory for a later allocation, a core dump or swap to find. (Qt's own byte
// arrays share and reallocate their memory behind the holder's back, so none can promise that.)
// Comparing takes the same time wherever two secrets differ.
class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(qsizetype size);
    explicit SecretBytes(QByteArrayView bytes);
    ~SecretBytes();

    SecretBytes(const SecretBytes &other);
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;

    // The UTF-8 of `text`; the conversion's own buffer is wiped before it is freed.
    static SecretBytes utf8(const QString &text);

    unsigned char *data() { return m_bytes.get(); }
    const unsigned char *data() const { return m_bytes.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return QByteArrayView(m_bytes.get(), m_size); }

    // Overwrites the bytes and leaves this empty.
    void wipe();

    friend bool operator==(const SecretBytes &left, const SecretBytes &right);

private:
    std::unique_ptr<unsigned char[]> m_bytes;
    qsizetype m_size = 0;
};

// Overwrites `bytes` in a way the compiler may not leave out, as `SecretBytes` does its own: for a
// Qt byte array that held a secret and that its holder alone owns.
void wipeBytes(void *bytes, size_t size);
void wipeBytes(QByteArray &bytes);
