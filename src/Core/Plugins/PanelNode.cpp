#include "Core/Plugins/PanelNode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QVariantMap>

#include <optional>

bool operator==(const PanelSection &a, const PanelSection &b)
{
    return a.id == b.id && a.title == b.title && a.startsCollapsed == b.startsCollapsed && a.children == b.children;
}

namespace {

// What the decoder reads of a script value as the engine hands it over: maps and lists.
struct VariantReading {
    using Value = QVariant;
    using Object = QVariantMap;
    using Array = QVariantList;

    // A hash is taken as well.
    static std::optional<Object> object(const Value &value)
    {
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
        return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
    }
    static std::optional<bool> boolean(const Value &value)
    {
        return value.typeId() == QMetaType::Bool ? std::optional(value.toBool()) : std::nullopt;
    }
};

// The same of a script value read through its JSON text.
struct JsonReading {
    using Value = QJsonValue;
    using Object = QJsonObject;
    using Array = QJsonArray;

    static std::optional<Object> object(const Value &value)
    {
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

    static std::vector<PanelNode> nodes(const Array &entries, int depth)
    {
        std::vector<PanelNode> nodes;
        for (const auto &entry : entries) {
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
    static std::optional<QString> string(const Object &object, const QString &key) { return Reading::string(object.value(key)); }

    static std::optional<QString> nonEmptyString(const Object &object, const QString &key)
    {
        std::optional<QString> found = string(object, key);
        if (found && found->isEmpty())
            return std::nullopt;
        return found;
    }

    static bool boolean(const Object &object, const QString &key, bool fallback)
    {
        return Reading::boolean(object.value(key)).value_or(fallback);
    }

    static std::optional<PanelTint> tint(const Object &object, const QString &key)
    {
        const std::optional<QString> name = string(object, key);
        return name ? panelTintNamed(*name) : std::nullopt;
    }

    // Every element an object, or none at all: one stray element empties the whole list.
    static QList<Object> objects(const Object &object, const QString &key)
    {
        QList<Object> found;
        const std::optional<Array> array = Reading::array(object.value(key));
        if (!array)
            return found;
        found.reserve(array->size());
        for (const auto &element : *array) {
            std::optional<Object> entry = Reading::object(element);
            if (!entry)
                return {};
            found << std::move(*entry);
        }
        return found;
    }

    // Every element a string, or none at all.
    static QStringList strings(const Object &object, const QString &key)
    {
        QStringList found;
        const std::optional<Array> array = Reading::array(object.value(key));
        if (!array)
            return found;
        for (const auto &element : *array) {
            const std::optional<QString> text = Reading::string(element);
            if (!text)
                return {};
            found << *text;
        }
        return found;
    }

    static std::optional<PanelRow> row(const Object &object)
    {
        const std::optional<QString> title = string(object, u"title"_qs);
        if (!title)
            return std::nullopt;
        return PanelRow{string(object, u"id"_qs).value_or(*title), *title, string(object, u"detail"_qs),
                        string(object, u"symbol"_qs), string(object, u"badge"_qs), tint(object, u"badgeTint"_qs)};
    }

    static std::optional<PanelAction> action(const Object &object)
    {
        const std::optional<QString> id = nonEmptyString(object, u"id"_qs);
        const std::optional<QString> title = nonEmptyString(object, u"title"_qs);
        const std::optional<QString> symbol = nonEmptyString(object, u"symbol"_qs);
        if (!id || !title || !symbol)
            return std::nullopt;
        return PanelAction{*id, *title, *symbol, boolean(object, u"enabled"_qs, true), tint(object, u"tint"_qs)};
    }

    static std::optional<PanelTreeItem> treeItem(const Object &object)
    {
        const std::optional<QString> path = nonEmptyString(object, u"path"_qs);
        if (!path)
            return std::nullopt;
        return PanelTreeItem{*path, string(object, u"badge"_qs), tint(object, u"badgeTint"_qs)};
    }

    static std::optional<RepositoryCommit> commit(const Object &object)
    {
        const std::optional<QString> sha = nonEmptyString(object, u"sha"_qs);
        if (!sha)
            return std::nullopt;
        return RepositoryCommit{*sha,
                                strings(object, u"parents"_qs),
                                string(object, u"subject"_qs).value_or(QString()),
                                string(object, u"author"_qs).value_or(QString()),
                                string(object, u"date"_qs).value_or(QString()),
                                strings(object, u"refs"_qs)};
    }

    // The entries of the list under `key` that decode; none when none does.
    template <typename Entry, typename Decode>
    static std::optional<QList<Entry>> entries(const Object &object, const QString &key, Decode decode)
    {
        QList<Entry> found;
        for (const Object &element : objects(object, key))
            if (std::optional<Entry> entry = decode(element))
                found << std::move(*entry);
        if (found.isEmpty())
            return std::nullopt;
        return found;
    }

    static std::optional<PanelButton> button(const Object &object)
    {
        const std::optional<QString> id = nonEmptyString(object, u"id"_qs);
        const std::optional<QString> title = nonEmptyString(object, u"title"_qs);
        if (!id || !title)
            return std::nullopt;
        return PanelButton{*id, *title, string(object, u"symbol"_qs), boolean(object, u"prominent"_qs, false),
                           boolean(object, u"enabled"_qs, true)};
    }

    static std::optional<PanelField> field(const Object &object)
    {
        const std::optional<QString> id = nonEmptyString(object, u"id"_qs);
        if (!id)
            return std::nullopt;
        PanelField field;
        field.id = *id;
        field.label = string(object, u"label"_qs).value_or(QString());
        field.placeholder = string(object, u"placeholder"_qs).value_or(QString());
        field.value = string(object, u"value"_qs).value_or(QString());
        field.isMultiline = boolean(object, u"multiline"_qs, false);
        field.submitTitle = string(object, u"submit"_qs).value_or(field.submitTitle);
        field.isEnabled = boolean(object, u"enabled"_qs, true);
        return field;
    }

    static std::optional<PanelSection> section(const Object &object, int depth)
    {
        const std::optional<QString> id = nonEmptyString(object, u"id"_qs);
        const std::optional<QString> title = string(object, u"title"_qs);
        if (depth > PanelNode::deepestSection || !id || !title)
            return std::nullopt;
        std::vector<PanelNode> children = nodes(Reading::array(object.value(u"children"_qs)).value_or(Array()), depth + 1);
        if (children.empty())
            return std::nullopt;
        return PanelSection{*id, *title, boolean(object, u"collapsed"_qs, false), std::move(children)};
    }

    template <typename Payload>
    static std::optional<PanelNode> nodeOf(std::optional<Payload> payload)
    {
        if (!payload)
            return std::nullopt;
        return PanelNode{std::move(*payload)};
    }

    static std::optional<PanelNode> block(const Object &object, int depth)
    {
        const std::optional<QString> type = string(object, u"type"_qs);
        if (!type)
            return std::nullopt;
        if (*type == u"heading") {
            const std::optional<QString> text = string(object, u"text"_qs);
            return text ? std::optional(PanelNode{PanelNode::Heading{*text}}) : std::nullopt;
        }
        if (*type == u"text") {
            const std::optional<QString> text = string(object, u"text"_qs);
            const bool primary = string(object, u"style"_qs) == u"primary"_qs;
            return text ? std::optional(PanelNode{PanelNode::Text{*text, !primary}}) : std::nullopt;
        }
        if (*type == u"rows") {
            const auto rows = entries<PanelRow>(object, u"rows"_qs, row);
            return rows ? std::optional(PanelNode{PanelNode::Rows{*rows}}) : std::nullopt;
        }
        if (*type == u"button")
            return nodeOf(button(object));
        if (*type == u"actions") {
            const auto actions = entries<PanelAction>(object, u"actions"_qs, action);
            return actions ? std::optional(PanelNode{PanelNode::Actions{*actions}}) : std::nullopt;
        }
        if (*type == u"tree") {
            const auto items = entries<PanelTreeItem>(object, u"items"_qs, treeItem);
            return items ? std::optional(PanelNode{PanelNode::Tree{*items}}) : std::nullopt;
        }
        if (*type == u"graph") {
            const auto commits = entries<RepositoryCommit>(object, u"commits"_qs, commit);
            return commits ? std::optional(PanelNode{PanelNode::Graph{*commits}}) : std::nullopt;
        }
        if (*type == u"section")
            return nodeOf(section(object, depth));
        if (*type == u"field")
            return nodeOf(field(object));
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
