#include "Core/Plugins/PanelNode.h"

#include <QMetaType>
#include <QVariantMap>

#include <optional>

bool operator==(const PanelSection &a, const PanelSection &b)
{
    return a.id == b.id && a.title == b.title && a.startsCollapsed == b.startsCollapsed && a.children == b.children;
}

namespace {

// A script object: the engine gives maps, a hash is taken as well.
std::optional<QVariantMap> panelObject(const QVariant &value)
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

std::optional<QVariantList> panelArray(const QVariant &value)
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

// A value of the wrong kind counts as missing.
std::optional<QString> panelString(const QVariantMap &object, const char *key)
{
    const QVariant value = object.value(QLatin1StringView(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> panelNonEmptyString(const QVariantMap &object, const char *key)
{
    std::optional<QString> string = panelString(object, key);
    if (string && string->isEmpty())
        return std::nullopt;
    return string;
}

bool panelBoolean(const QVariantMap &object, const char *key, bool fallback)
{
    const QVariant value = object.value(QLatin1StringView(key));
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

std::optional<PanelTint> panelTint(const QVariantMap &object, const char *key)
{
    const std::optional<QString> name = panelString(object, key);
    return name ? panelTintNamed(*name) : std::nullopt;
}

// Every element an object, or none at all: one stray element empties the whole list.
QList<QVariantMap> panelObjects(const QVariantMap &object, const char *key)
{
    QList<QVariantMap> objects;
    const std::optional<QVariantList> array = panelArray(object.value(QLatin1StringView(key)));
    if (!array)
        return objects;
    for (const QVariant &element : *array) {
        std::optional<QVariantMap> entry = panelObject(element);
        if (!entry)
            return {};
        objects << std::move(*entry);
    }
    return objects;
}

// Every element a string, or none at all.
QStringList panelStrings(const QVariantMap &object, const char *key)
{
    QStringList strings;
    const std::optional<QVariantList> array = panelArray(object.value(QLatin1StringView(key)));
    if (!array)
        return strings;
    for (const QVariant &element : *array) {
        if (element.typeId() != QMetaType::QString)
            return {};
        strings << element.toString();
    }
    return strings;
}

std::optional<PanelRow> panelRow(const QVariantMap &object)
{
    const std::optional<QString> title = panelString(object, "title");
    if (!title)
        return std::nullopt;
    return PanelRow{panelString(object, "id").value_or(*title), *title, panelString(object, "detail"), panelString(object, "symbol"),
                    panelString(object, "badge"), panelTint(object, "badgeTint")};
}

std::optional<PanelAction> panelAction(const QVariantMap &object)
{
    const std::optional<QString> id = panelNonEmptyString(object, "id");
    const std::optional<QString> title = panelNonEmptyString(object, "title");
    const std::optional<QString> symbol = panelNonEmptyString(object, "symbol");
    if (!id || !title || !symbol)
        return std::nullopt;
    return PanelAction{*id, *title, *symbol, panelBoolean(object, "enabled", true), panelTint(object, "tint")};
}

std::optional<PanelTreeItem> panelTreeItem(const QVariantMap &object)
{
    const std::optional<QString> path = panelNonEmptyString(object, "path");
    if (!path)
        return std::nullopt;
    return PanelTreeItem{*path, panelString(object, "badge"), panelTint(object, "badgeTint")};
}

std::optional<RepositoryCommit> panelCommit(const QVariantMap &object)
{
    const std::optional<QString> sha = panelNonEmptyString(object, "sha");
    if (!sha)
        return std::nullopt;
    return RepositoryCommit{*sha,
                            panelStrings(object, "parents"),
                            panelString(object, "subject").value_or(QString()),
                            panelString(object, "author").value_or(QString()),
                            panelString(object, "date").value_or(QString()),
                            panelStrings(object, "refs")};
}

// The entries of the list under `key` that decode; none when none does.
template<typename Entry, typename Decode>
std::optional<QList<Entry>> panelEntries(const QVariantMap &object, const char *key, Decode decode)
{
    QList<Entry> entries;
    for (const QVariantMap &element : panelObjects(object, key))
        if (std::optional<Entry> entry = decode(element))
            entries << std::move(*entry);
    if (entries.isEmpty())
        return std::nullopt;
    return entries;
}

std::optional<PanelButton> panelButton(const QVariantMap &object)
{
    const std::optional<QString> id = panelNonEmptyString(object, "id");
    const std::optional<QString> title = panelNonEmptyString(object, "title");
    if (!id || !title)
        return std::nullopt;
    return PanelButton{*id, *title, panelString(object, "symbol"), panelBoolean(object, "prominent", false),
                       panelBoolean(object, "enabled", true)};
}

std::optional<PanelField> panelField(const QVariantMap &object)
{
    const std::optional<QString> id = panelNonEmptyString(object, "id");
    if (!id)
        return std::nullopt;
    PanelField field;
    field.id = *id;
    field.label = panelString(object, "label").value_or(QString());
    field.placeholder = panelString(object, "placeholder").value_or(QString());
    field.value = panelString(object, "value").value_or(QString());
    field.isMultiline = panelBoolean(object, "multiline", false);
    field.submitTitle = panelString(object, "submit").value_or(field.submitTitle);
    field.isEnabled = panelBoolean(object, "enabled", true);
    return field;
}

std::optional<PanelSection> panelSection(const QVariantMap &object, int depth)
{
    const std::optional<QString> id = panelNonEmptyString(object, "id");
    const std::optional<QString> title = panelString(object, "title");
    if (depth > PanelNode::deepestSection || !id || !title)
        return std::nullopt;
    std::vector<PanelNode> children = PanelNode::nodes(panelArray(object.value(u"children"_qs)).value_or(QVariantList()), depth + 1);
    if (children.empty())
        return std::nullopt;
    return PanelSection{*id, *title, panelBoolean(object, "collapsed", false), std::move(children)};
}

template<typename Payload>
std::optional<PanelNode> panelNodeOf(std::optional<Payload> payload)
{
    if (!payload)
        return std::nullopt;
    return PanelNode{std::move(*payload)};
}

std::optional<PanelNode> panelBlock(const QVariantMap &object, int depth)
{
    const std::optional<QString> type = panelString(object, "type");
    if (!type)
        return std::nullopt;
    if (*type == u"heading") {
        const std::optional<QString> text = panelString(object, "text");
        return text ? std::optional(PanelNode{PanelNode::Heading{*text}}) : std::nullopt;
    }
    if (*type == u"text") {
        const std::optional<QString> text = panelString(object, "text");
        const bool primary = panelString(object, "style") == u"primary"_qs;
        return text ? std::optional(PanelNode{PanelNode::Text{*text, !primary}}) : std::nullopt;
    }
    if (*type == u"rows") {
        const auto rows = panelEntries<PanelRow>(object, "rows", panelRow);
        return rows ? std::optional(PanelNode{PanelNode::Rows{*rows}}) : std::nullopt;
    }
    if (*type == u"button")
        return panelNodeOf(panelButton(object));
    if (*type == u"actions") {
        const auto actions = panelEntries<PanelAction>(object, "actions", panelAction);
        return actions ? std::optional(PanelNode{PanelNode::Actions{*actions}}) : std::nullopt;
    }
    if (*type == u"tree") {
        const auto items = panelEntries<PanelTreeItem>(object, "items", panelTreeItem);
        return items ? std::optional(PanelNode{PanelNode::Tree{*items}}) : std::nullopt;
    }
    if (*type == u"graph") {
        const auto commits = panelEntries<RepositoryCommit>(object, "commits", panelCommit);
        return commits ? std::optional(PanelNode{PanelNode::Graph{*commits}}) : std::nullopt;
    }
    if (*type == u"section")
        return panelNodeOf(panelSection(object, depth));
    if (*type == u"field")
        return panelNodeOf(panelField(object));
    return std::nullopt;
}

} // namespace

std::vector<PanelNode> PanelNode::nodes(const QVariantList &entries, int depth)
{
    std::vector<PanelNode> nodes;
    for (const QVariant &entry : entries) {
        const std::optional<QVariantMap> object = panelObject(entry);
        if (!object)
            continue;
        if (std::optional<PanelNode> node = panelBlock(*object, depth))
            nodes.push_back(std::move(*node));
    }
    return nodes;
}
