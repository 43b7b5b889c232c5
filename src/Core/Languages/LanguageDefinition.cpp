/*
 * Converts language definitions to and from JSON, and supplies one fixed definition and a hash.
 * Writing and reading share one set of key constants, so the two sides cannot differ in spelling.
 * Reading fills a local definition and returns it only after the last check, so a caller gets a
 * complete definition or an error. The first failing key ends the read, with texts checked before
 * lists and the lexer last.
 */
#include "Core/Languages/LanguageDefinition.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <optional>
#include <utility>

namespace {

const QString languageIdKey = QStringLiteral("id");
const QString languageNameKey = QStringLiteral("name");
const QString extensionsKey = QStringLiteral("extensions");
const QString lexerKey = QStringLiteral("lexer");
const QString commentLineKey = QStringLiteral("commentLine");
const QString commentStartKey = QStringLiteral("commentStart");
const QString commentEndKey = QStringLiteral("commentEnd");
const QString keywords1Key = QStringLiteral("keywords1");
const QString keywords2Key = QStringLiteral("keywords2");
const QString typesKey = QStringLiteral("types");

// Both values go in through one arg() call, so a "%2" inside the first is not replaced in turn.
// The key "id" with "no text under" gives: A language in the language list has no text under "id".
LanguageDefinition::FormatError languageKeyError(const QString &key, const char *what)
{
    return {QStringLiteral("A language in the language list has %1 \"%2\".")
                .arg(QLatin1StringView(what), key)};
}

// Reads one required key; the caller turns an empty optional into the element's error.
std::optional<QString> stringValue(const QJsonObject &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd() || !found->isString())
        return std::nullopt;
    return found->toString();
}

// One element that is not a string rejects the whole list, while an empty array is a valid empty
// list. The caller can thus tell a language without words from a malformed key.
std::optional<QStringList> stringListValue(const QJsonObject &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd() || !found->isArray())
        return std::nullopt;
    const QJsonArray array = found->toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

} // namespace

const LanguageDefinition &LanguageDefinition::plainText()
{
    // Built once on the first call, which C++ makes thread-safe, and kept until the program ends,
    // so callers may hold on to the reference. The empty markers make supportsBlockComment()
    // false.
    static const LanguageDefinition definition{
        .id = QStringLiteral("normal"),
        .name = QStringLiteral("Normal Text"),
        .extensions = {QStringLiteral("txt")},
        .lexer = LexerKind::generic,
        .commentLine = {},
        .commentStart = {},
        .commentEnd = {},
        .keywords1 = {},
        .keywords2 = {},
        .types = {},
    };
    return definition;
}

QJsonObject LanguageDefinition::toJson() const
{
    // QJsonObject keeps its keys sorted; the field order of the format shows only where the
    // object is written by hand.
    QJsonObject object;
    object.insert(languageIdKey, id);
    object.insert(languageNameKey, name);
    object.insert(extensionsKey, QJsonArray::fromStringList(extensions));
    // The lexer is stored by name and not by enum value, so reordering the enum doesn't change
    // what stored JSON means.
    object.insert(lexerKey, QString(LexerKinds::name(lexer)));
    object.insert(commentLineKey, commentLine);
    object.insert(commentStartKey, commentStart);
    object.insert(commentEndKey, commentEnd);
    object.insert(keywords1Key, QJsonArray::fromStringList(keywords1));
    object.insert(keywords2Key, QJsonArray::fromStringList(keywords2));
    object.insert(typesKey, QJsonArray::fromStringList(types));
    return object;
}

std::expected<LanguageDefinition, LanguageDefinition::FormatError>
LanguageDefinition::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(FormatError{QStringLiteral("An entry of the language list is not an object.")});
    const QJsonObject object = value.toObject();

    LanguageDefinition definition;
    // The pairs hold pointers, so each value lands straight in its field. Texts and lists need
    // separate loops because the elements of one braced list must share a type. An empty text
    // passes; only a missing or non-string value fails.
    for (const auto &[key, field] : {std::pair{&languageIdKey, &definition.id},
                                     std::pair{&languageNameKey, &definition.name},
                                     std::pair{&commentLineKey, &definition.commentLine},
                                     std::pair{&commentStartKey, &definition.commentStart},
                                     std::pair{&commentEndKey, &definition.commentEnd}}) {
        auto text = stringValue(object, *key);
        if (!text)
            return std::unexpected(languageKeyError(*key, "no text under"));
        *field = std::move(*text);
    }
    for (const auto &[key, field] : {std::pair{&extensionsKey, &definition.extensions},
                                     std::pair{&keywords1Key, &definition.keywords1},
                                     std::pair{&keywords2Key, &definition.keywords2},
                                     std::pair{&typesKey, &definition.types}}) {
        auto list = stringListValue(object, *key);
        if (!list)
            return std::unexpected(languageKeyError(*key, "no list of texts under"));
        *field = std::move(*list);
    }
    const auto lexerName = stringValue(object, lexerKey);
    if (!lexerName)
        return std::unexpected(languageKeyError(lexerKey, "no text under"));
    // The id has been read by now, so the error can name the language as well as the lexer.
    const auto lexer = LexerKinds::fromName(*lexerName);
    if (!lexer) {
        return std::unexpected(FormatError{
            QStringLiteral("The language \"%1\" names an unknown lexer \"%2\".").arg(definition.id, *lexerName)});
    }
    definition.lexer = *lexer;
    return definition;
}

size_t qHash(const LanguageDefinition &definition, size_t seed) noexcept
{
    // Equal definitions must hash equal, so only fields that operator== compares may go in. That
    // operator is defaulted and picks up a new field by itself; a field left out here keeps the
    // hash valid, but definitions that differ only in it collide.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, definition.id);
    seed = combine(seed, definition.name);
    seed = combine(seed, definition.extensions);
    seed = combine(seed, static_cast<int>(definition.lexer));
    seed = combine(seed, definition.commentLine);
    seed = combine(seed, definition.commentStart);
    seed = combine(seed, definition.commentEnd);
    seed = combine(seed, definition.keywords1);
    seed = combine(seed, definition.keywords2);
    seed = combine(seed, definition.types);
    return seed;
}
