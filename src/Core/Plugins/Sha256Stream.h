#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

struct evp_md_ctx_st;

// A SHA-256 digest fed as bytes arrive, through OpenSSL's digests (CryptoLibrary). One thread at
// a time.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    // Starts again with nothing fed.
    void restart();
    void add(QByteArrayView bytes);
    // 64 lower-case hexadecimal digits; none when OpenSSL could not be loaded or failed.
    std::optional<QString> finish();

private:
    evp_md_ctx_st *m_context = nullptr;
    bool m_ok = false;
};
