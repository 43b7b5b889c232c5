#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// Writes `bytes` as the whole file at `path`, making its folders first, and fails the test when
// the file cannot be written whole. Returns the path.
QString writeTestFile(const QString &path, const QByteArray &bytes);

// The whole content of the file at `path`, or nothing when it cannot be read.
QByteArray readTestFile(const QString &path);

// Sets the last access and change of the file at `path` (not following a link) `age` into the
// past, as if it had lain untouched since, and fails the test when it cannot.
void ageTestFile(const QString &path, std::chrono::seconds age);
