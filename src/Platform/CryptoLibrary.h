#pragma once

#include <openssl/evp.h>

#include <cstddef>

// OpenSSL's digest functions, from a libcrypto loaded the first time they are wanted. Linked
// in, the library is mapped and relocated at every start of the program before its first line
// runs, some hundred page faults, for hashes that no untitled window needs before it shows.
// Thread-safe; `preload` loads it ahead on a worker, so that nobody waits for it later.
namespace CryptoLibrary {

// The functions used, with OpenSSL's own signatures.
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

// The library's functions; null when it cannot be loaded.
const Digests *digests();
// The same for the signature functions.
const Signatures *signatures();

// Loads the library on a thread of the global pool, unless it is loaded.
void preload();

} // namespace CryptoLibrary
