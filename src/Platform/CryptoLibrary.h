#pragma once

#include <openssl/evp.h>

#include <cstddef>

// OpenSSL's functions, from a libcrypto loaded the first time they are wanted. Linked in, the
// library is mapped and relocated at every start of the program before its first line runs,
// some hundred page faults, for hashes and ciphers that no untitled window needs before it
// shows. Thread-safe; `preload` loads it ahead on a worker, so that nobody waits for it later.
namespace CryptoLibrary {

// The digest functions used, with OpenSSL's own signatures.
struct Digests {
    EVP_MD_CTX *(*newContext)();
    void (*freeContext)(EVP_MD_CTX *);
    const EVP_MD *(*sha256)();
    int (*initialise)(EVP_MD_CTX *, const EVP_MD *, ENGINE *);
    int (*update)(EVP_MD_CTX *, const void *, size_t);
    int (*finish)(EVP_MD_CTX *, unsigned char *, unsigned int *);
    const EVP_MD *(*blake2b512)();
};

// Ed25519 verification, for the signatures of downloaded releases.
struct Signatures {
    EVP_PKEY *(*newRawPublicKey)(int type, ENGINE *, const unsigned char *key, size_t length);
    void (*freeKey)(EVP_PKEY *);
    int (*verifyInitialise)(EVP_MD_CTX *, EVP_PKEY_CTX **, const EVP_MD *, ENGINE *, EVP_PKEY *);
    int (*verify)(EVP_MD_CTX *, const unsigned char *signature, size_t signatureLength, const unsigned char *data,
                  size_t length);
};

// The key derivation, authenticated cipher, random source and wiping used for secrets, with
// OpenSSL's own signatures.
struct Ciphers {
    int (*pbkdf2HmacSha256)(const char *password, int passwordLength, const unsigned char *salt, int saltLength,
                            int iterations, const EVP_MD *digest, int keyLength, unsigned char *out);
    const EVP_MD *(*sha256)();
    EVP_CIPHER_CTX *(*newContext)();
    void (*freeContext)(EVP_CIPHER_CTX *);
    const EVP_CIPHER *(*aes256Gcm)();
    int (*encryptInit)(EVP_CIPHER_CTX *, const EVP_CIPHER *, ENGINE *, const unsigned char *key, const unsigned char *iv);
    int (*encryptUpdate)(EVP_CIPHER_CTX *, unsigned char *out, int *outLength, const unsigned char *in, int inLength);
    int (*encryptFinal)(EVP_CIPHER_CTX *, unsigned char *out, int *outLength);
    int (*decryptInit)(EVP_CIPHER_CTX *, const EVP_CIPHER *, ENGINE *, const unsigned char *key, const unsigned char *iv);
    int (*decryptUpdate)(EVP_CIPHER_CTX *, unsigned char *out, int *outLength, const unsigned char *in, int inLength);
    int (*decryptFinal)(EVP_CIPHER_CTX *, unsigned char *out, int *outLength);
    int (*control)(EVP_CIPHER_CTX *, int type, int argument, void *pointer);
    int (*randomBytes)(unsigned char *bytes, int count);
    // Overwrites memory in a way the compiler may not leave out.
    void (*cleanse)(void *bytes, size_t size);
    // Compares in a time that does not depend on where the bytes differ; 0 when equal.
    int (*constantTimeCompare)(const void *, const void *, size_t);
};

// The library's digest functions; null when it cannot be loaded.
const Digests *digests();
// The same for the signature functions.
const Signatures *signatures();

// The library's cipher functions; null when it cannot be loaded.
const Ciphers *ciphers();

// Loads the library on a thread of the global pool, unless it is loaded.
void preload();

} // namespace CryptoLibrary
