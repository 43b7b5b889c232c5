#pragma once

#include "Platform/Json.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The field rules shared by the session records and the journal frames of unsaved text: how an
// identifier is written and read (a whole number is `Json::wholeNumber`). The writer produces
// one form only; the reader accepts the few spellings that cannot be mistaken for anything else.
namespace SessionRecordJson {

// The canonical text form: 36 characters, upper-case hexadecimal digits in groups 8-4-4-4-12
// separated by hyphens. It also names a buffer's backup files, so it never changes.
QString identifierText(const QUuid &id);

// The identifier that `text` spells in the 8-4-4-4-12 form, in either case; none for anything
// else (braces, missing hyphens, stray characters).
std::optional<QUuid> identifier(QStringView text);
// As above for a JSON value: only a string can hold an identifier.
std::optional<QUuid> identifier(const QJsonValue &value);

// The error of a record that lacks a usable value under `key`; `record` names it for the
// reader of the message ("buffer", "session").
JsonError missingValue(QStringView record, const QString &key);

} // namespace SessionRecordJson
