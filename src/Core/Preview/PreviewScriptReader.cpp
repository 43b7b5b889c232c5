/*
 * Answers typed questions about values already held in a snapshot, without calling a script.
 * Objects and arrays keep their contents in one shared list of links: an object owns a run of key
 * and value-index pairs, an array a run of value indexes. Null stands for an absent value and
 * every reading accepts it, so callers can chain reads and test only the last result.
 */
#include "Core/Preview/PreviewScriptReader.h"

#include "Platform/JavaScript/ScriptConversion.h"

#include <array>
#include <cmath>

namespace {

using Kind = PreviewScriptSnapshot::Value::Kind;

// Indexed by the numeric value of Key, so the order must match the enum exactly.
constexpr std::array keyNames = {
    "type", "source", "level", "spans", "text", "language", "children", "items", "ordered", "start",
    "checked", "headers", "rows", "width", "height", "shapes", "label", "bold", "italic", "code",
    "strike", "link", "x", "y", "radius", "fill", "stroke", "strokeWidth", "dashed", "points",
    "arrowStart", "arrowEnd", "closed", "size", "align", "baseline", "mono", "ink", "length",
};
// Checks only the number of names, with `length` as the last key; two swapped names would still
// compile.
static_assert(keyNames.size() == size_t(PreviewScriptReader::Key::length) + 1);

} // namespace

PreviewScriptReader::PreviewScriptReader(const PreviewScriptSnapshot &snapshot)
    : m_snapshot(snapshot)
{
}

QString PreviewScriptReader::keyName(Key key)
{
    return QString::fromLatin1(keyNames[size_t(key)]);
}

PreviewScriptReader::Value PreviewScriptReader::object(Value value) const
{
    return value && value->kind == Kind::object ? value : nullptr;
}

PreviewScriptReader::Value PreviewScriptReader::property(Value object, Key key) const
{
    if (!object || object->kind != Kind::object)
        return nullptr;
    const std::vector<qsizetype> &links = m_snapshot.links();
    // Steps over pairs: with firstLink 10 and linkCount 4, the keys are at 10 and 12 and their
    // values at 11 and 13. The first matching key wins.
    for (qsizetype i = object->firstLink; i + 1 < object->firstLink + object->linkCount; i += 2) {
        if (links[size_t(i)] == qsizetype(key))
            return m_snapshot.at(links[size_t(i + 1)]);
    }
    return nullptr;
}

PreviewScriptReader::Value PreviewScriptReader::element(const Array &array, int index) const
{
    // Bounded by `count`, so elements that exist but were not read give null, as absent properties
    // do.
    if (!array.value || index < 0 || index >= array.count)
        return nullptr;
    return m_snapshot.at(m_snapshot.links()[size_t(array.value->firstLink + index)]);
}

PreviewScriptReader::Array PreviewScriptReader::array(Value value) const
{
    if (!value || value->kind != Kind::array || value->length < 1)
        return {};
    const int length = int(std::min<qsizetype>(value->length, maxArrayElements));
    // An array of 250,000 elements with 70,000 links gives length 100,000 and count 70,000. The
    // gap tells callers that elements are missing.
    return Array{value, length, int(std::min<qsizetype>(value->linkCount, length))};
}

int PreviewScriptReader::toInt32(double number)
{
    return ScriptConversion::toInt32(number);
}

// Fractions and large numbers are converted, not refused: -2.9 gives -2 and 4294967297 wraps to 1.
std::optional<int> PreviewScriptReader::integer(Value value) const
{
    if (!value || value->kind != Kind::number)
        return std::nullopt;
    return toInt32(value->number);
}

std::optional<double> PreviewScriptReader::finiteNumber(Value value) const
{
    if (!value || value->kind != Kind::number || !std::isfinite(value->number))
        return std::nullopt;
    return value->number;
}

bool PreviewScriptReader::flag(Value value) const
{
    // The walk turned every flag it read into its truth.
    return value && value->kind == Kind::flag && value->truth;
}

std::optional<bool> PreviewScriptReader::strictFlag(Value value) const
{
    if (!value || value->kind != Kind::flag)
        return std::nullopt;
    return value->truth;
}

// Numbers are not turned into text, and an empty string counts as present.
std::optional<QString> PreviewScriptReader::text(Value value) const
{
    if (!value || value->kind != Kind::text)
        return std::nullopt;
    return m_snapshot.text(*value);
}
