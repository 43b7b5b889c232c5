/*
 * Runs ReleaseVerifier::complaint() on files written to disk and compares its answer with the
 * expected text, or with nothing for a release that is taken. Real minisign signatures come from
 * ReleaseSigner. The helper complaint() writes the bytes, builds a manifest that may describe
 * other bytes, and passes both on with a signature and a key, so a case can spoil one of these and
 * leave the others sound.
 */
#include "Core/Updates/ReleaseVerifier.h"

#include "ReleaseSigner.h"

#include "support/IsolatedTest.h"

#include <QFile>

#include "UpdatePrinting.h"

#include <gtest/gtest.h>

namespace {

const ReleaseSigner &maker()
{
    // Made on first use and shared by the tests of this process, so the key pair is generated
    // once.
    static const ReleaseSigner signer;
    return signer;
}

class ReleaseVerifierTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on a
        // usable key.
        ASSERT_TRUE(maker().isValid()) << "minisign is needed to sign the fixtures";
    }

    // The complaint about `bytes` against the manifest made for `described`, signed `signature`.
    std::optional<QString> complaint(const QByteArray &bytes, const QByteArray &described, const QByteArray &signature,
                                     const QString &key)
    {
        const QString path = pathFor(u"release.tar.xz"_qs);
        QFile file(path);
        // EXPECT rather than ASSERT, as ASSERT returns without a value and this method has to
        // return one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // The address lies on the host given to decode(), so the manifest itself is accepted and
        // any complaint comes from the verifier.
        const auto manifest =
            ReleaseManifest::decode(ReleaseSigner::manifest(u"2.2"_qs, described, u"https://halvenor.app/r"_qs), u"halvenor.app"_qs);
        EXPECT_TRUE(manifest);
        return ReleaseVerifier::complaint(path, *manifest, signature, key);
    }
};

} // namespace

TEST_F(ReleaseVerifierTest, takesOnlyTheDescribedArchiveSignedByTheMaker)
{
    // Three whole pieces and 17 bytes more, so a reader that goes piece by piece also meets a
    // short last one.
    const QByteArray archive = ReleaseSigner::archive(3 * ReleaseVerifier::pieceSize + 17);
    const QByteArray signature = maker().sign(archive);
    ASSERT_FALSE(signature.isEmpty());
    const ReleaseSigner stranger;
    QByteArray changed = archive;
    // The length and the first bytes stay the same, so it takes the checksum to notice this
    // change.
    changed[changed.size() / 2] = 'y';
    QByteArray editedComment = signature;
    // The pattern also occurs inside "untrusted comment: ", so both comment lines change. minisign
    // signs the trusted one along with the signature, so editing it breaks the check.
    editedComment.replace("trusted comment: ", "trusted comment: x");
    // As long as the real archive, and its case describes and signs these very bytes, which leaves
    // the wrong header as the one thing to complain about.
    const QByteArray notXz = QByteArray("PK\x03\x04") + archive.mid(4);

    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray described;
        QByteArray signature;
        QString key;
        std::optional<QString> complaint;
    };
    const QString key = maker().publicKey();
    // The texts also fix which check speaks first: the longer and shorter files do not match the
    // checksum either, yet the complaint is about their size. A signature that cannot be parsed
    // counts as no signature, while a well-formed one from another key or for other bytes is
    // called not signed by Halvenor.
    const QList<Case> cases = {
        {"signed by the maker", archive, archive, signature, key, std::nullopt},
        {"longer", archive + "z", archive, signature, key, u"the download is larger than it said"_qs},
        {"shorter", archive.chopped(1), archive, signature, key, u"the download is incomplete"_qs},
        {"a byte changed", changed, archive, signature, key, u"the download does not match its checksum"_qs},
        {"not xz", notXz, notXz, maker().sign(notXz), key, u"the download is not a release archive"_qs},
        {"no signature", archive, archive, {}, key, u"the download is not signed"_qs},
        {"a mangled signature", archive, archive, signature.left(80), key, u"the download is not signed"_qs},
        {"another file's signature", archive, archive, maker().sign(changed), key,
         u"the download is not signed by Halvenor"_qs},
        {"another key", archive, archive, stranger.sign(archive), key, u"the download is not signed by Halvenor"_qs},
        {"an edited trusted comment", archive, archive, editedComment, key, u"the download is not signed by Halvenor"_qs},
        {"the old whole-file form", archive, archive, maker().sign(archive, true), key,
         u"the download is not signed by Halvenor"_qs},
        {"no key", archive, archive, signature, {}, u"the signing requirement could not be read"_qs},
        {"a key cut short", archive, archive, signature, key.left(20), u"the signing requirement could not be read"_qs},
    };
    for (const Case &test : cases)
        EXPECT_EQ(complaint(test.bytes, test.described, test.signature, test.key), test.complaint) << test.name;
}

TEST_F(ReleaseVerifierTest, aMissingFileCannotBeReadBack)
{
    const auto manifest = ReleaseManifest::decode(
        ReleaseSigner::manifest(u"2.2"_qs, ReleaseSigner::archive(10), u"https://halvenor.app/r"_qs), u"halvenor.app"_qs);
    ASSERT_TRUE(manifest);
    // The signature is empty as well, but the failure to read the file is what gets reported.
    EXPECT_EQ(ReleaseVerifier::complaint(pathFor(u"missing"_qs), *manifest, {}, maker().publicKey()),
              u"the download could not be read back"_qs);
}
