#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Release archives written as a maker (or an attacker) would, with Python's tarfile, which
// writes whatever entry it is told: each entry an object with "name", "type" ("file", "dir",
// "link", "hard", "fifo", "char"), "data", "mode" (octal text) and "target".
namespace ReleaseArchiveMaker {

QJsonObject file(const QString &name, const QByteArray &data, const char *mode = "644");
QJsonObject folder(const QString &name);
QJsonObject entry(const QString &name, const char *type, const QString &target = {});
QJsonObject stamp(const QString &version, const QString &id = QStringLiteral("com.halvenor.editor"));
// A fake program that writes `word` to the file $HALVENOR_TEST_MARKER names.
QByteArray program(const QByteArray &word);
// The entries of a sound release folder of `version`.
QJsonArray release(const QString &version);
// The xz tar archive of `entries`; empty when Python could not write it.
QByteArray archive(const QJsonArray &entries, const QString &scratch);

} // namespace ReleaseArchiveMaker
