#pragma once

#include "Platform/Json5Number.h"

#include <QString>
#include <QStringView>

#include <variant>
#include <vector>

// A value read from JSON5 that keeps everything it was given: the members of an object in the
// order they were written (a repeated key keeps its first place and takes its last value, as
// JavaScript does) and numbers as written. So a file rewritten from it changes only what the
// program changed.
class Json5Value {
public:
    struct Member;
    using Array = std::vector<Json5Value>;
    using Object = std::vector<Member>;
    enum class Type { null, boolean, number, string, array, object };

    Json5Value() = default;
    // Defined once `Member` is complete: making the variant may destroy any of its kinds.
    explicit Json5Value(bool value);
    explicit Json5Value(Json5Number value);
    explicit Json5Value(QString value);
    explicit Json5Value(Array value);
    explicit Json5Value(Object value);

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::null; }

    // The value as that kind, or null when it is another kind.
    const bool *boolean() const { return std::get_if<bool>(&m_value); }
    const Json5Number *number() const { return std::get_if<Json5Number>(&m_value); }
    const QString *string() const { return std::get_if<QString>(&m_value); }
    const Array *array() const { return std::get_if<Array>(&m_value); }
    const Object *object() const { return std::get_if<Object>(&m_value); }
    Object *object() { return std::get_if<Object>(&m_value); }

    // The value of an object's member, or null when there is none (or this is no object).
    const Json5Value *member(QStringView key) const;
    // Gives an object's member a new value in its place, or adds it at `position` (clamped to
    // the members there are). Does nothing to a value that is no object.
    void setMember(const QString &key, Json5Value value, qsizetype position);

    friend bool operator==(const Json5Value &, const Json5Value &);

private:
    std::variant<std::monostate, bool, Json5Number, QString, Array, Object> m_value;
};

struct Json5Value::Member {
    QString key;
    Json5Value value;

    friend bool operator==(const Member &, const Member &) = default;
};

inline Json5Value::Json5Value(bool value) : m_value(value) {}
inline Json5Value::Json5Value(Json5Number value) : m_value(std::move(value)) {}
inline Json5Value::Json5Value(QString value) : m_value(std::move(value)) {}
inline Json5Value::Json5Value(Array value) : m_value(std::move(value)) {}
inline Json5Value::Json5Value(Object value) : m_value(std::move(value)) {}
