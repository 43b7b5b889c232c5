/*
 * Opens a vault file kept with the sources, using a fixed password, and compares its one note with
 * values written here. A Python script then opens the same file and its JSON is compared with what
 * the program read. The program's own checks come first, so they still run on a machine without
 * python3, where the rest is skipped.
 */
#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultFile.h"
#include "Core/Vault/VaultJson.h"

#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The macro is a string literal joined to the path at compile time, so the fixture is found
// whatever the working directory is.
const QString fixtureFolder = QStringLiteral(HALVENOR_SOURCE_DIR "/tests/Core/Vault");
const QString fixture = fixtureFolder + u"/known-answer.halvenorvault"_qs;
const QString fixturePassword = u"correct horse battery staple"_qs;
// The SHA-256 of the one note's text, a sentence and a line feed.
const QByteArray fixtureTextDigest = "b9a678bc6d9860ac9a0df55a8f8b218f6bfcb7bc92fe1bb0ed3dc089f423cf52";

struct OutsideRun {
    // Stands for a run that timed out, did not start or crashed, so it matches neither the 0 nor
    // the 1 the test expects.
    int exitCode = -1;
    QByteArray output;
};

// The vault opened by a second implementation of the format, outside the program.
OutsideRun openOutside(const QString &path, const QString &password)
{
    QProcess python;
    python.start(u"python3"_qs, {fixtureFolder + u"/open-vault.py"_qs, path, password});
    if (!python.waitForFinished(120'000))
        return {};
    return {python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1, python.readAllStandardOutput()};
}

TEST(VaultKnownAnswerTest, theCommittedVaultOpensWithItsPasswordInTheProgramAndOutsideIt)
{
    const QByteArray bytes = readTestFile(fixture);
    const auto envelope = VaultCrypto::decode(bytes);
    ASSERT_TRUE(envelope) << envelope.error().message.toStdString();
    // Encoding must give back the file byte for byte, so a change in key order or white space
    // fails here even if the vault still opens.
    EXPECT_EQ(envelope->toJson(), bytes);
    const auto key = VaultCrypto::unlock(*envelope, fixturePassword, false);
    ASSERT_TRUE(key) << key.error().message.toStdString();
    const auto notes = VaultCrypto::notes(*envelope, *key);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1);
    EXPECT_EQ(notes->at(0).title, u"Known answer"_qs);
    EXPECT_EQ(VaultFile::digest(notes->at(0).text.toUtf8())->toHex(), fixtureTextDigest);

    if (QStandardPaths::findExecutable(u"python3"_qs).isEmpty())
        GTEST_SKIP() << "python3 is not installed, so the format is not checked outside the program";
    const OutsideRun outside = openOutside(fixture, fixturePassword);
    ASSERT_EQ(outside.exitCode, 0) << outside.output.toStdString();
    // Output that is not a JSON array becomes an empty array, so the size check below fails and
    // prints it.
    const QJsonArray read = QJsonDocument::fromJson(outside.output).array();
    ASSERT_EQ(read.size(), 1) << outside.output.toStdString();
    const QJsonObject note = read.at(0).toObject();
    EXPECT_EQ(note[u"id"].toString(), VaultJson::uuidText(notes->at(0).id));
    EXPECT_EQ(note[u"title"].toString(), notes->at(0).title);
    EXPECT_EQ(note[u"text"].toString(), notes->at(0).text);
    // One added character makes the password wrong. Demanding exactly 1 keeps a crash or a
    // timeout, both -1, from passing as a refusal.
    EXPECT_EQ(openOutside(fixture, fixturePassword + u"!"_qs).exitCode, 1);
}

} // namespace
