/*
 * Turns the array a panel's render function returned into typed blocks. Both public entry points
 * run the same PanelDecoder template, and the two reading structs supply the type checks and
 * look-ups for script variants and for parsed JSON. The decoder picks a block by its "type"
 * string, and a section calls back into nodes() for its children with a greater depth. Failure
 * travels as an empty optional: a block that cannot be decoded is left out and its siblings stay.
 */
#include "Core/Plugins/PanelNode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QVariantMap>

#include <optional>

// Written here because the header only declares PanelNode, and comparing the children needs the
// complete type. A field added to PanelSection has to be added to this comparison by hand.
bool operator==(const PanelSection &a, const PanelSection &b)
{
    return a.id == b.id && a.title == b.title && a.startsCollapsed == b.startsCollapsed && a.children == b.children;
}

using namespace Qt::StringLiterals;

namespace {

// What the decoder reads of a script value as the engine hands it over: maps and lists.
struct VariantReading {
    using Value = QVariant;
    using Object = QVariantMap;
    using Array = QVariantList;

    // A missing key gives an invalid QVariant, which each typed reader below turns into an empty
    // optional, so absence needs no check of its own.
    static Value member(const Object &object, QLatin1StringView key) { return object.value(QString(key)); }
    // A hash is taken as well.
    static std::optional<Object> object(const Value &value)
    {
        // The exact type is tested because QVariant's own conversions are generous and would
        // accept values of other kinds.
        if (value.typeId() == QMetaType::QVariantMap)
            return value.toMap();
        if (value.typeId() == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            QVariantMap map;
            for (auto entry = hash.cbegin(); entry != hash.cend(); ++entry)
                map.insert(entry.key(), entry.value());
            return map;
        }
        return std::nullopt;
    }
    static std::optional<Array> array(const Value &value)
    {
        if (value.typeId() == QMetaType::QVariantList)
            return value.toList();
        // A string list is a separate type to QVariant, so it is copied into a general list to let
        // the decoder walk either one alike.
        if (value.typeId() == QMetaType::QStringList) {
            QVariantList list;
            for (const QString &string : value.toStringList())
                list << string;
            return list;
        }
        return std::nullopt;
    }
    static std::optional<QString> string(const Value &value)
    {
        // Without the type test a number such as 5 would convert to "5" and pass as text.
        return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
    }
    static std::optional<bool> boolean(const Value &value)
    {
        // Without the type test numbers and strings would convert to a boolean as well.
        return value.typeId() == QMetaType::Bool ? std::optional(value.toBool()) : std::nullopt;
    }
};

// The same of a script value read through its JSON text.
struct JsonReading {
    using Value = QJsonValue;
    using Object = QJsonObject;
    using Array = QJsonArray;

    // Compared in place: no key is made for the look-up.
    static Value member(const Object &object, QLatin1StringView key) { return object.value(key); }
    static std::optional<Object> object(const Value &value)
    {
        // The test comes first because toObject() on another kind of value gives an empty object,
        // which would look like a real one.
        return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
    }
    static std::optional<Array> array(const Value &value)
    {
        return value.isArray() ? std::optional(value.toArray()) : std::nullopt;
    }
    static std::optional<QString> string(const Value &value)
    {
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    }
    static std::optional<bool> boolean(const Value &value)
    {
        return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
    }
};

// The decoding rules, once, over either reading.
template <typename Reading>
class PanelDecoder {
public:
    using Object = typename Reading::Object;
    using Array = typename Reading::Array;

    // Walks the entries in order and keeps those that decode. The depth is that of the entries
    // themselves and only matters to sections, which compare it with the limit.
    static std::vector<PanelNode> nodes(const Array &entries, int depth)
    {
        std::vector<PanelNode> nodes;
        for (const auto &entry : entries) {
            // An entry that is no object is skipped here, unlike in objects(), where it empties
            // the whole list.
            const std::optional<Object> object = Reading::object(entry);
            if (!object)
                continue;
            if (std::optional<PanelNode> node = block(*object, depth))
                nodes.push_back(std::move(*node));
        }
        return nodes;
    }

private:
    // A value of the wrong kind counts as missing.
    static std::optional<QString> string(const Object &object, QLatin1StringView key) { return Reading::string(Reading::member(object, key)); }

    // For values a block cannot do without: an empty string counts as missing, just like a wrong
    // type.
    static std::optional<QString> nonEmptyString(const Object &object, QLatin1StringView key)
    {
        std::optional<QString> found = string(object, key);
        if (found && found->isEmpty())
            return std::nullopt;
        return found;
    }

    static bool boolean(const Object &object, QLatin1StringView key, bool fallback)
    {
        // The fallback also covers a value of the wrong kind, so "enabled": 0 leaves a button
        // enabled.
        return Reading::boolean(Reading::member(object, key)).value_or(fallback);
    }

    static std::optional<PanelTint> tint(const Object &object, QLatin1StringView key)
    {
        const std::optional<QString> name = string(object, key);
        // An unknown tint name gives no tint; the entry it belongs to is kept.
        return name ? panelTintNamed(*name) : std::nullopt;
    }

    // Every element an object, or none at all: one stray element empties the whole list.
    static QList<Object> objects(const Object &object, QLatin1StringView key)
    {
        QList<Object> found;
        const std::optional<Array> array = Reading::array(Reading::member(object, key));
        if (!array)
            return found;
        found.reserve(array->size());
        for (const auto &element : *array) {
            std::optional<Object> entry = Reading::object(element);
            // Returns a fresh empty list, dropping the elements already gathered.
            if (!entry)
                return {};
            found << std::move(*entry);
        }
        return found;
    }

    // Every element a string, or none at all.
    static QStringList strings(const Object &object, QLatin1StringView key)
    {
        QStringList found;
        const std::optional<Array> array = Reading::array(Reading::member(object, key));
        if (!array)
            return found;
        for (const auto &element : *array) {
            const std::optional<QString> text = Reading::string(element);
            // One number among a commit's parents therefore leaves it with no parents at all,
            // though the commit itself is kept.
            if (!text)
                return {};
            found << *text;
        }
        return found;
    }

    // Only the title is required, and it may be empty. Without a string id the title serves as
    // one, so two such rows with the same title share an id.
    static std::optional<PanelRow> row(const Object &object)
    {
        const std::optional<QString> title = string(object, "title"_L1);
        if (!title)
            return std::nullopt;
        // Brace initialisation goes by position, so these values must keep the order of PanelRow's
        // fields.
        return PanelRow{string(object, "id"_L1).value_or(*title), *title, string(object, "detail"_L1),
                        string(object, "symbol"_L1), string(object, "badge"_L1), tint(object, "badgeTint"_L1)};
    }

    static std::optional<PanelAction> action(const Object &object)
    {
        const std::optional<QString> id = nonEmptyString(object, "id"_L1);
        const std::optional<QString> title = nonEmptyString(object, "title"_L1);
        const std::optional<QString> symbol = nonEmptyString(object, "symbol"_L1);
        // An action needs all three strings to be non-empty, since the button shows a symbol and
        // reports by id.
        if (!id || !title || !symbol)
            return std::nullopt;
        return PanelAction{*id, *title, *symbol, boolean(object, "enabled"_L1, true), tint(object, "tint"_L1)};
    }

    // Only the path is required; a badge or tint of the wrong kind is dropped and the item stays.
    static std::optional<PanelTreeItem> treeItem(const Object &object)
    {
        const std::optional<QString> path = nonEmptyString(object, "path"_L1);
        if (!path)
            return std::nullopt;
        return PanelTreeItem{*path, string(object, "badge"_L1), tint(object, "badgeTint"_L1)};
    }

    static std::optional<RepositoryCommit> commit(const Object &object)
    {
        const std::optional<QString> sha = nonEmptyString(object, "sha"_L1);
        if (!sha)
            return std::nullopt;
        // Only the sha is required. Missing texts become empty strings and missing lists empty
        // lists, so a partly filled commit still appears.
        return RepositoryCommit{*sha,
                                strings(object, "parents"_L1),
                                string(object, "subject"_L1).value_or(QString()),
                                string(object, "author"_L1).value_or(QString()),
                                string(object, "date"_L1).value_or(QString()),
                                strings(object, "refs"_L1)};
    }

    // The entries of the list under `key` that decode; none when none does.
    template <typename Entry, typename Decode>
    static std::optional<QList<Entry>> entries(const Object &object, QLatin1StringView key, Decode decode)
    {
        // Two levels of strictness meet here. For rows, [{"title": "A"}, {}, {"title": "B"}] gives
        // two rows, because the middle object merely fails to decode; [{"title": "A"}, 5] gives
        // none, because objects() rejects the list as a whole.
        QList<Entry> found;
        for (const Object &element : objects(object, key))
            if (std::optional<Entry> entry = decode(element))
                found << std::move(*entry);
        // An empty result removes the block, so a list block never reaches the panel without
        // entries.
        if (found.isEmpty())
            return std::nullopt;
        return found;
    }

    static std::optional<PanelButton> button(const Object &object)
    {
        const std::optional<QString> id = nonEmptyString(object, "id"_L1);
        const std::optional<QString> title = nonEmptyString(object, "title"_L1);
        if (!id || !title)
            return std::nullopt;
        // The symbol is taken as it comes, so an empty string stays set rather than counting as
        // missing.
        return PanelButton{*id, *title, string(object, "symbol"_L1), boolean(object, "prominent"_L1, false),
                           boolean(object, "enabled"_L1, true)};
    }

    static std::optional<PanelField> field(const Object &object)
    {
        const std::optional<QString> id = nonEmptyString(object, "id"_L1);
        if (!id)
            return std::nullopt;
        PanelField field;
        field.id = *id;
        field.label = string(object, "label"_L1).value_or(QString());
        field.placeholder = string(object, "placeholder"_L1).value_or(QString());
        field.value = string(object, "value"_L1).value_or(QString());
        field.isMultiline = boolean(object, "multiline"_L1, false);
        // Falls back to the default PanelField already holds, which keeps that wording in one
        // place. An empty string from the script replaces it.
        field.submitTitle = string(object, "submit"_L1).value_or(field.submitTitle);
        field.isEnabled = boolean(object, "enabled"_L1, true);
        return field;
    }

    // Decodes a section and, through nodes(), the blocks inside it, so the two call each other
    // until the depth limit stops them.
    static std::optional<PanelSection> section(const Object &object, int depth)
    {
        const std::optional<QString> id = nonEmptyString(object, "id"_L1);
        const std::optional<QString> title = string(object, "title"_L1);
        // With a limit of 2, sections at depths 0, 1 and 2 pass and one at depth 3 is refused
        // before its children are read, which bounds the recursion.
        if (depth > PanelNode::deepestSection || !id || !title)
            return std::nullopt;
        // A missing or mistyped "children" becomes an empty array and so ends in the refusal
        // below.
        std::vector<PanelNode> children = nodes(Reading::array(Reading::member(object, "children"_L1)).value_or(Array()), depth + 1);
        // Emptiness spreads outwards: in a chain of four sections holding nothing else, the fourth
        // is refused for its depth, which empties the third, then the second, then the first.
        if (children.empty())
            return std::nullopt;
        return PanelSection{*id, *title, boolean(object, "collapsed"_L1, false), std::move(children)};
    }

    // Wraps a decoded payload in the node's variant and passes an empty optional straight through.
    template <typename Payload>
    static std::optional<PanelNode> nodeOf(std::optional<Payload> payload)
    {
        if (!payload)
            return std::nullopt;
        return PanelNode{std::move(*payload)};
    }

    // Chooses the decoder by the exact type name, letter case included. A new kind of block needs
    // a branch here and an alternative in PanelNode's variant.
    static std::optional<PanelNode> block(const Object &object, int depth)
    {
        const std::optional<QString> type = string(object, "type"_L1);
        if (!type)
            return std::nullopt;
        if (*type == u"heading") {
            const std::optional<QString> text = string(object, "text"_L1);
            return text ? std::optional(PanelNode{PanelNode::Heading{*text}}) : std::nullopt;
        }
        if (*type == u"text") {
            const std::optional<QString> text = string(object, "text"_L1);
            // A missing style compares unequal to "primary", so the text comes out secondary.
            const bool primary = string(object, "style"_L1) == u"primary"_qs;
            return text ? std::optional(PanelNode{PanelNode::Text{*text, !primary}}) : std::nullopt;
        }
        if (*type == u"rows") {
            const auto rows = entries<PanelRow>(object, "rows"_L1, row);
            return rows ? std::optional(PanelNode{PanelNode::Rows{*rows}}) : std::nullopt;
        }
        if (*type == u"button")
            return nodeOf(button(object));
        if (*type == u"actions") {
            const auto actions = entries<PanelAction>(object, "actions"_L1, action);
            return actions ? std::optional(PanelNode{PanelNode::Actions{*actions}}) : std::nullopt;
        }
        if (*type == u"tree") {
            const auto items = entries<PanelTreeItem>(object, "items"_L1, treeItem);
            return items ? std::optional(PanelNode{PanelNode::Tree{*items}}) : std::nullopt;
        }
        if (*type == u"graph") {
            const auto commits = entries<RepositoryCommit>(object, "commits"_L1, commit);
            return commits ? std::optional(PanelNode{PanelNode::Graph{*commits}}) : std::nullopt;
        }
        if (*type == u"section")
            return nodeOf(section(object, depth));
        if (*type == u"field")
            return nodeOf(field(object));
        // An unknown type is left out like a malformed block, so a panel that uses one still shows
        // its other blocks.
        return std::nullopt;
    }
};

} // namespace

std::vector<PanelNode> PanelNode::nodes(const QVariantList &entries, int depth)
{
    return PanelDecoder<VariantReading>::nodes(entries, depth);
}

std::vector<PanelNode> PanelNode::nodes(const QJsonArray &entries, int depth)
{
    return PanelDecoder<JsonReading>::nodes(entries, depth);
}
