#include "Core/Preview/PreviewScriptSnapshot.h"

#include "Core/Preview/PreviewDecoder.h"
#include "Core/Preview/PreviewScriptReader.h"
#include "Platform/JavaScript/ScriptString.h"

#include <JavaScriptCore/JSContextRef.h>
#include <JavaScriptCore/JSObjectRef.h>
#include <JavaScriptCore/JSStringRef.h>
#include <JavaScriptCore/JSTypedArray.h>
#include <JavaScriptCore/JSValueRef.h>

#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <limits>

namespace {

using Value = PreviewScriptSnapshot::Value;

// The walk, in script. It reads what the decoder reads, in the decoder's order: a key only
// through property access (a throwing getter or trap reads as absent), each read counted
// against the document's budget, arrays only where the engine reports one (`isArray`, the
// engine's own answer, which a Proxy does not pass), at most `maxElements` of their elements,
// and text within the text budget. It writes what it keeps as UTF-16 units into `units`, numbers
// into `numbers`, both buffers of the caller's (writes past their ends are dropped, and the
// answer, the lengths used, tells the caller to make room and walk again):
//   u absent; t f a flag; n a number (the next of `numbers`); s <length> <units> a text;
//   o <key> <value> ... . an object; a <length> <value> ... . an array;
// a length being two units, low half first, and a key one letter (`K` + the key's name holds
// it). It allocates nothing in the engine's heap, so it leaves no garbage to collect.
constexpr char walkBody[] = R"(
var absent = {}, pos = 0, npos = 0;
function element(o, i) {
  if (valuesLeft <= 0) return absent;
  valuesLeft--;
  try { return o[i]; } catch (e) { return absent; }
}
function isObject(v) { return v !== absent && (typeof v === 'object' ? v !== null : typeof v === 'function'); }
function count(n) { units[pos++] = n & 65535; units[pos++] = n >>> 16; }
function number(c, v) {
  if (typeof v !== 'number') return;
  units[pos++] = c; units[pos++] = 110; numbers[npos++] = v;
}
function text(c, v) {
  if (typeof v !== 'string') return undefined;
  var n = v.length;
  if (n > textLeft) return undefined;
  textLeft -= n;
  units[pos++] = c; units[pos++] = 115; count(n);
  for (var i = 0; i < n; i++) units[pos++] = v.charCodeAt(i);
  return v;
}
function flag(c, v) { if (v !== absent && v) { units[pos++] = c; units[pos++] = 116; } }
function strictFlag(c, v) { if (typeof v === 'boolean') { units[pos++] = c; units[pos++] = v ? 116 : 102; } }
function array(v, each, most, d) {
  if (v === absent || v === null || v === undefined || !isArray(v)) { units[pos++] = 117; return; }
  var n = rlength(v);
  if (typeof n !== 'number' || (n = n | 0) < 1) { units[pos++] = 117; return; }
  if (n > maxElements) n = maxElements;
  units[pos++] = 97; count(n);
  if (n <= most)
    for (var i = 0; i < n && valuesLeft > 0; i++) each(element(v, i), d);
  units[pos++] = 46;
}
function arrayOf(c, v, each, most, d) { units[pos++] = c; array(v, each, most, d); }
function nodes(v, d) { if (d >= maxDepth) units[pos++] = 117; else array(v, node, maxElements, d); }
function node(e, d) {
  if (!isObject(e)) { units[pos++] = 117; return; }
  units[pos++] = 111;
  number(Ksource, rsource(e));
  var type = text(Ktype, rtype(e));
  if (type === 'heading') { number(Klevel, rlevel(e)); arrayOf(Kspans, rspans(e), span, maxElements, d); }
  else if (type === 'paragraph') arrayOf(Kspans, rspans(e), span, maxElements, d);
  else if (type === 'code') { if (text(Ktext, rtext(e)) !== undefined) text(Klanguage, rlanguage(e)); }
  else if (type === 'quote') { var children = rchildren(e); units[pos++] = Kchildren; nodes(children, d + 1); }
  else if (type === 'list') {
    var items = ritems(e);
    units[pos++] = Kitems;
    if (d + 1 >= maxDepth) units[pos++] = 117; else array(items, item, maxElements, d + 1);
    flag(Kordered, rordered(e));
    number(Kstart, rstart(e));
  }
  else if (type === 'figure') figure(e);
  else if (type === 'table') { arrayOf(Kheaders, rheaders(e), cell, maxElements, d); arrayOf(Krows, rrows(e), row, maxElements, d); }
  units[pos++] = 46;
}
function span(e) {
  if (!isObject(e)) { units[pos++] = 117; return; }
  units[pos++] = 111;
  if (text(Ktext, rtext(e)) !== undefined) {
    flag(Kbold, rbold(e)); flag(Kitalic, ritalic(e)); flag(Kcode, rcode(e)); flag(Kstrike, rstrike(e));
    text(Klink, rlink(e));
  }
  units[pos++] = 46;
}
function item(e, d) {
  if (!isObject(e)) { units[pos++] = 117; return; }
  units[pos++] = 111;
  arrayOf(Kspans, rspans(e), span, maxElements, d);
  strictFlag(Kchecked, rchecked(e));
  var children = rchildren(e);
  units[pos++] = Kchildren;
  nodes(children, d);
  units[pos++] = 46;
}
function cell(e, d) { array(e, span, maxElements, d); }
function row(e, d) { array(e, cell, maxElements, d); }
function figure(e) {
  number(Kwidth, rwidth(e)); number(Kheight, rheight(e));
  arrayOf(Kshapes, rshapes(e), shape, maxShapes, 0);
  text(Klabel, rlabel(e));
}
function shape(e) {
  if (!isObject(e)) { units[pos++] = 117; return; }
  units[pos++] = 111;
  var type = text(Ktype, rtype(e));
  if (type === 'box' || type === 'ellipse') {
    number(Kx, rx(e)); number(Ky, ry(e)); number(Kwidth, rwidth(e)); number(Kheight, rheight(e));
    number(Kradius, rradius(e)); text(Kfill, rfill(e)); text(Kstroke, rstroke(e));
    number(KstrokeWidth, rstrokeWidth(e)); flag(Kdashed, rdashed(e));
  } else if (type === 'line') {
    arrayOf(Kpoints, rpoints(e), point, maxPoints, 0);
    text(Kstroke, rstroke(e)); number(KstrokeWidth, rstrokeWidth(e)); flag(Kdashed, rdashed(e));
    flag(KarrowStart, rarrowStart(e)); flag(KarrowEnd, rarrowEnd(e)); flag(Kclosed, rclosed(e));
    text(Kfill, rfill(e));
  } else if (type === 'label') {
    if (text(Ktext, rtext(e)) !== undefined) {
      number(Kx, rx(e)); number(Ky, ry(e)); number(Ksize, rsize(e));
      text(Kalign, ralign(e)); text(Kbaseline, rbaseline(e));
      flag(Kbold, rbold(e)); flag(Kitalic, ritalic(e)); flag(Kmono, rmono(e)); text(Kink, rink(e));
    }
  }
  units[pos++] = 46;
}
function point(e) {
  if (!isObject(e)) { units[pos++] = 117; return; }
  units[pos++] = 111;
  number(Kx, rx(e)); number(Ky, ry(e));
  units[pos++] = 46;
}
nodes(value, depth);
return pos + npos * 4294967296;
)";

// The keys' letters: A to Z, then a onward, in the order of PreviewScriptReader::Key.
QChar keyLetter(int key)
{
    return QChar(key < 26 ? 'A' + key : 'a' + (key - 26));
}

int keyOf(QChar letter)
{
    const char16_t unit = letter.unicode();
    if (unit >= 'A' && unit <= 'Z')
        return unit - 'A';
    if (unit >= 'a' && unit < 'a' + (int(PreviewScriptReader::Key::length) - 26))
        return unit - 'a' + 26;
    return -1;
}

// The walk's source: the letters of the keys, a reader per key, the decoder's limits, then the
// body.
QString walkSource()
{
    QString source;
    for (int key = 0; key < int(PreviewScriptReader::Key::length); ++key)
        source += QStringLiteral("var K%1 = %2;\n").arg(PreviewScriptReader::keyName(PreviewScriptReader::Key(key))).arg(keyLetter(key).unicode());
    // One reader per key, each with its own property access: the engine caches how to find a
    // named property at the place it is read, where a key given as a variable is looked up
    // afresh each time.
    for (int key = 0; key <= int(PreviewScriptReader::Key::length); ++key)
        source += QStringLiteral("function r%1(o) { if (valuesLeft <= 0) return absent; valuesLeft--;"
                                 " try { return o.%1; } catch (e) { return absent; } }\n")
                      .arg(PreviewScriptReader::keyName(PreviewScriptReader::Key(key)));
    source += QStringLiteral("var maxDepth = %1, maxShapes = %2, maxPoints = %3;\n")
                  .arg(PreviewDecoder::maxDepth)
                  .arg(PreviewDecoder::maxFigureShapes)
                  .arg(PreviewDecoder::maxLinePoints);
    return source + QString::fromUtf8(walkBody);
}

JSValueRef isArray(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef *)
{
    return JSValueMakeBoolean(context, count > 0 && JSValueIsArray(context, arguments[0]));
}

// The walk made as a function of this context: made once and kept on the context's global
// object (hidden from enumeration, fixed), so that the engine's compiled code for it serves
// every later rendering.
JSObjectRef walkFunction(JSContextRef context)
{
    static const std::array parameterNames = {"value", "depth", "isArray", "units", "numbers", "valuesLeft", "textLeft",
                                              "maxElements"};
    // Engine strings belong to no context: made once, they serve every plug-in's.
    static const auto names = [] {
        std::array<JSStringRef, parameterNames.size()> made{};
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = JSStringCreateWithUTF8CString(parameterNames[i]);
        return made;
    }();
    static const ScriptString body(walkSource());
    static const ScriptString holder("\u2063halvenorPreviewWalk");
    JSObjectRef global = JSContextGetGlobalObject(context);
    JSValueRef exception = nullptr;
    JSValueRef kept = JSObjectGetProperty(context, global, holder.get(), &exception);
    if (!exception && kept && JSValueIsObject(context, kept)) {
        JSObjectRef function = JSValueToObject(context, kept, nullptr);
        if (function && JSObjectIsFunction(context, function))
            return function;
    }
    exception = nullptr;
    JSObjectRef function = JSObjectMakeFunction(context, nullptr, unsigned(names.size()), names.data(), body.get(), nullptr, 1,
                                                &exception);
    if (!function || exception)
        return nullptr;
    JSObjectSetProperty(context, global, holder.get(), function,
                        kJSPropertyAttributeDontEnum | kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete, nullptr);
    return function;
}

// A script typed array over `buffer`, which stays the caller's.
template <typename Element>
JSObjectRef typedArrayOver(JSContextRef context, JSTypedArrayType type, std::vector<Element> &buffer)
{
    return JSObjectMakeTypedArrayWithBytesNoCopy(context, type, buffer.data(), buffer.size() * sizeof(Element),
                                                 [](void *, void *) {}, nullptr, nullptr);
}

// One walk of `value` into the buffers; the units and numbers it needed, or none when it threw.
std::optional<std::pair<qint64, qint64>> walkInto(JSContextRef context, JSObjectRef function, JSValueRef value, int depth,
                                                  std::vector<char16_t> &units, std::vector<double> &numbers)
{
    const JSValueRef arguments[] = {
        value ? value : JSValueMakeUndefined(context),
        JSValueMakeNumber(context, depth),
        JSObjectMakeFunctionWithCallback(context, nullptr, isArray),
        typedArrayOver(context, kJSTypedArrayTypeUint16Array, units),
        typedArrayOver(context, kJSTypedArrayTypeFloat64Array, numbers),
        JSValueMakeNumber(context, double(PreviewScriptReader::maxValues)),
        JSValueMakeNumber(context, double(PreviewScriptReader::maxTextUnits)),
        JSValueMakeNumber(context, PreviewScriptReader::maxArrayElements),
    };
    JSValueRef exception = nullptr;
    JSValueRef answer = JSObjectCallAsFunction(context, function, nullptr, std::size(arguments), arguments, &exception);
    if (exception || !answer || !JSValueIsNumber(context, answer))
        return std::nullopt;
    const double used = JSValueToNumber(context, answer, nullptr);
    if (!(used >= 0) || used > 9e15)
        return std::nullopt;
    return std::pair(qint64(std::fmod(used, 4294967296.0)), qint64(used / 4294967296.0));
}

// The buffers of the last snapshot a thread let go of. A preview is read again at every pause
// in typing, each time about as large as the last: the next walk writes into pages already
// there rather than into fresh ones the system has to find, clear and map first.
struct SpareBuffers {
    std::vector<char16_t> units;
    std::vector<double> numbers;
    std::vector<Value> values;
    std::vector<qsizetype> links;
};

thread_local SpareBuffers spareBuffers;

} // namespace

PreviewScriptSnapshot::PreviewScriptSnapshot(JSContextRef context, JSValueRef value, int depth)
    : m_units(std::move(spareBuffers.units))
    , m_numbers(std::move(spareBuffers.numbers))
    , m_values(std::move(spareBuffers.values))
    , m_links(std::move(spareBuffers.links))
{
    m_values.clear();
    m_links.clear();
    JSObjectRef function = walkFunction(context);
    if (!function)
        return;
    // Renderings of one document come one after another, each about the size of the last: the
    // room the last one took is made at once, so that a large document is walked once.
    static size_t unitsTaken = initialUnits;
    static size_t numbersTaken = initialNumbers;
    m_units.resize(unitsTaken);
    m_numbers.resize(numbersTaken);
    std::optional<std::pair<qint64, qint64>> used = walkInto(context, function, value, depth, m_units, m_numbers);
    // A document larger than the buffers is walked again with the room it asked for.
    if (used && (used->first > qint64(m_units.size()) || used->second > qint64(m_numbers.size()))) {
        m_units.resize(size_t(std::max<qint64>(used->first, 1)));
        m_numbers.resize(size_t(std::max<qint64>(used->second, 1)));
        used = walkInto(context, function, value, depth, m_units, m_numbers);
    }
    if (!used || used->first > qint64(m_units.size()) || used->second > qint64(m_numbers.size()))
        return;
    // A quarter more, for the document that grows as it is typed; never less than to start with.
    unitsTaken = std::max(initialUnits, size_t(used->first + used->first / 4));
    numbersTaken = std::max(initialNumbers, size_t(used->second + used->second / 4));
    m_units.resize(size_t(used->first));
    m_numbers.resize(size_t(used->second));
    parse();
}

PreviewScriptSnapshot::~PreviewScriptSnapshot()
{
    // Only a document's worth is kept: one huge answer must not hold its room for good.
    if (m_units.capacity() > keptUnits)
        return;
    spareBuffers = {std::move(m_units), std::move(m_numbers), std::move(m_values), std::move(m_links)};
}

QString PreviewScriptSnapshot::text(const Value &value) const
{
    return QString(reinterpret_cast<const QChar *>(m_units.data() + value.start), value.length);
}

void PreviewScriptSnapshot::parse()
{
    m_values.reserve(m_units.size() / 8);
    m_links.reserve(m_units.size() / 4);
    m_root = parseValue();
    // Whatever the walk wrote that does not read as one value is no document.
    if (m_failed || m_position != qsizetype(m_units.size()))
        m_root = -1;
    if (m_root >= 0 && m_values[size_t(m_root)].kind != Value::Kind::array)
        m_root = -1;
}

qsizetype PreviewScriptSnapshot::fail()
{
    m_failed = true;
    return -1;
}

qsizetype PreviewScriptSnapshot::parseCount()
{
    if (m_position + 2 > qsizetype(m_units.size()))
        return fail();
    const qsizetype count = qsizetype(m_units[size_t(m_position)]) | (qsizetype(m_units[size_t(m_position + 1)]) << 16);
    m_position += 2;
    return count;
}

qsizetype PreviewScriptSnapshot::parseValue()
{
    if (m_failed || m_position >= qsizetype(m_units.size()))
        return fail();
    Value value;
    const char16_t tag = m_units[size_t(m_position++)];
    switch (tag) {
    case u'u': return -1;
    case u't':
    case u'f': value.truth = tag == u't'; break;
    case u'n':
        if (m_numberIndex >= qsizetype(m_numbers.size()))
            return fail();
        value.kind = Value::Kind::number;
        value.number = m_numbers[size_t(m_numberIndex++)];
        break;
    case u's':
        value.kind = Value::Kind::text;
        value.length = parseCount();
        if (m_failed || value.length > qsizetype(m_units.size()) - m_position)
            return fail();
        value.start = m_position;
        m_position += value.length;
        break;
    case u'o':
    case u'a': {
        const bool isObject = tag == u'o';
        value.kind = isObject ? Value::Kind::object : Value::Kind::array;
        if (!isObject && (value.length = parseCount()) < 0)
            return fail();
        QVarLengthArray<qsizetype, 32> links;
        while (!m_failed && m_position < qsizetype(m_units.size()) && m_units[size_t(m_position)] != u'.') {
            if (isObject) {
                const int key = keyOf(QChar(m_units[size_t(m_position++)]));
                if (key < 0)
                    return fail();
                links.append(key);
            }
            links.append(parseValue());
        }
        ++m_position;
        value.firstLink = qsizetype(m_links.size());
        value.linkCount = links.size();
        m_links.insert(m_links.end(), links.begin(), links.end());
        break;
    }
    default: return fail();
    }
    m_values.push_back(value);
    return qsizetype(m_values.size()) - 1;
}
