#pragma once

#include "Core/Languages/LexerKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <expected>

// One language of "languages.json": how files select it, which scanner reads it, its comment
// markers and its three word lists. The language list is data, so a definition describes no
// syntax beyond these fields.
struct LanguageDefinition {
    // Why an element of the language list cannot be used. The message names the element.
    struct FormatError {
        QString message;
        friend bool operator==(const FormatError &, const FormatError &) = default;
    };

    QString id;
    QString name;
    // Extensions without the dot, or whole file names; compared lower-cased.
    QStringList extensions;
    LexerKind lexer = LexerKind::generic;
    QString commentLine;
    QString commentStart;
    QString commentEnd;
    QStringList keywords1;
    QStringList keywords2;
    QStringList types;

    bool supportsBlockComment() const { return !commentStart.isEmpty() && !commentEnd.isEmpty(); }

    // The built-in "normal" language, used when the list lacks one or cannot be read.
    static const LanguageDefinition &plainText();

    // The object with the ten keys of the file format, in field order.
    QJsonObject toJson() const;
    // Every one of the ten keys must be there with its JSON type; other keys are ignored.
    [[nodiscard]] static std::expected<LanguageDefinition, FormatError> fromJson(const QJsonValue &value);

    friend bool operator==(const LanguageDefinition &, const LanguageDefinition &) = default;
};

size_t qHash(const LanguageDefinition &definition, size_t seed = 0) noexcept;
