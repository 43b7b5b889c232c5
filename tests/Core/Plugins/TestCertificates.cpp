/*
 * Makes X.509 certificates in memory through OpenSSL and hands them to tests as Qt values.
 * makeAuthority signs a certificate with its own key and keeps that key as PEM text, and
 * Authority::issue uses the kept key to sign a server certificate for given names. Both go through
 * makeCertificate, where a null issuer selects the certificate authority's extensions. Results
 * cross from OpenSSL to Qt as PEM, written to and read from memory BIOs. OpenSSL return values are
 * not checked along the way.
 */
#include "TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace TestCertificates {

namespace {

using CertificateKey = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)>;
using Certificate = std::unique_ptr<X509, void (*)(X509 *)>;

CertificateKey newCertificateKey()
{
    return CertificateKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

QByteArray readMemoryBio(BIO *bio)
{
    // The pointer refers to the BIO's own buffer. The byte array copies it, so the result outlives
    // the BIO that the callers free on return.
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

QByteArray certificatePem(X509 *certificate)
{
    const std::unique_ptr<BIO, int (*)(BIO *)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), certificate);
    return readMemoryBio(bio.get());
}

QByteArray privateKeyPem(EVP_PKEY *key)
{
    const std::unique_ptr<BIO, int (*)(BIO *)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher writes the key unencrypted, so issue can read it back without a passphrase.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return readMemoryBio(bio.get());
}

void addCertificateExtension(X509 *certificate, X509V3_CTX *context, int nid, const QByteArray &value)
{
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.constData());
    // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to be
    // freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Valid from an hour ago for a day; signed by `issuer` (itself when null).
Certificate makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey,
                            const QStringList &names)
{
    // Counts up across the whole process, so no two certificates here share an issuer and serial
    // number. The first gets 2.
    static long serial = 1;
    Certificate certificate(X509_new(), X509_free);
    X509 *made = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(made), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made), 86400);
    X509_set_pubkey(made, key);
    X509_NAME *subject = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : subject);
    X509V3_CTX context;
    // The extensions read from this context. "hash" digests the subject's public key, so the key
    // must be set by now, and "keyid" copies the issuer's subject key identifier, which
    // makeAuthority's certificate therefore has to carry.
    X509V3_set_ctx(&context, issuer ? issuer : made, made, nullptr, nullptr, 0);
    addCertificateExtension(made, &context, NID_subject_key_identifier, "hash");
    if (issuer) {
        addCertificateExtension(made, &context, NID_authority_key_identifier, "keyid:always");
        addCertificateExtension(made, &context, NID_basic_constraints, "critical,CA:FALSE");
        addCertificateExtension(made, &context, NID_key_usage, "critical,digitalSignature");
        addCertificateExtension(made, &context, NID_ext_key_usage, "serverAuth");
        addCertificateExtension(made, &context, NID_subject_alt_name, names.join(u',').toLatin1());
    } else {
        addCertificateExtension(made, &context, NID_basic_constraints, "critical,CA:TRUE");
        addCertificateExtension(made, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would invalidate it.
    X509_sign(made, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
}

} // namespace

Authority makeAuthority()
{
    const CertificateKey key = newCertificateKey();
    const Certificate certificate = makeCertificate(key.get(), "Halvenor Test Authority", nullptr, nullptr, {});
    // Holding the key as PEM keeps Authority a plain value that can be copied, with no OpenSSL
    // pointer to own.
    return Authority {QSslCertificate(certificatePem(certificate.get())), privateKeyPem(key.get())};
}

Leaf Authority::issue(const QStringList &names) const
{
    const std::unique_ptr<BIO, int (*)(BIO *)> certificateBio(BIO_new_mem_buf(certificate.toPem().constData(), -1), BIO_free);
    const Certificate issuer(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr), X509_free);
    const std::unique_ptr<BIO, int (*)(BIO *)> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())), BIO_free);
    const CertificateKey issuerKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    const CertificateKey key = newCertificateKey();
    const Certificate leaf = makeCertificate(key.get(), "Halvenor Test Server", issuer.get(), issuerKey.get(), names);
    // The algorithm has to match newCertificateKey, which makes elliptic curve keys; Qt would not
    // load the PEM as another kind.
    return Leaf {QSslCertificate(certificatePem(leaf.get())), QSslKey(privateKeyPem(key.get()), QSsl::Ec)};
}

} // namespace TestCertificates
