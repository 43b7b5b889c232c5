/*
 * Finds and changes object members by scanning the member list in order, so each call takes time
 * in proportion to the object's size.
 */
#include "Platform/Json5Value.h"

#include <algorithm>

const Json5Value *Json5Value::member(QStringView key) const
{
    const Object *members = object();
    if (!members)
        return nullptr;
    const auto found = std::find_if(members->cbegin(), members->cend(),
                                    [key](const Member &member) { return member.key == key; });
    return found == members->cend() ? nullptr : &found->value;
}

void Json5Value::setMember(const QString &key, Json5Value value, qsizetype position)
{
    Object *members = object();
    if (!members)
        return;
    const auto found = std::find_if(members->begin(), members->end(),
                                    [&key](const Member &member) { return member.key == key; });
    if (found != members->end()) {
        found->value = std::move(value);
        return;
    }
    // With three members, a position of 9 becomes 3, the end, and -1 becomes 0.
    const qsizetype at = std::clamp<qsizetype>(position, 0, qsizetype(members->size()));
    members->insert(members->begin() + at, Member{key, std::move(value)});
}

bool operator==(const Json5Value &a, const Json5Value &b)
{
    // Members compare in order and numbers by their text, so `1.0` and `1` differ.
    return a.m_value == b.m_value;
}
