/*
 * Makes window ids, checks those read back, and derives from them the suffix that keeps windows'
 * keys apart.
 */
#include "Core/Window/WindowScope.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QString mainId = QStringLiteral("main");

bool isUuidText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

WindowScope WindowScope::main()
{
    return WindowScope{mainId};
}

WindowScope WindowScope::unique()
{
    // QUuid writes lower-case hex digits, hence the conversion.
    return WindowScope{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
}

std::optional<WindowScope> WindowScope::fromStored(const QString &id)
{
    // The id keeps its stored case, because changing it would change the suffix and miss the keys
    // already written under it.
    if (id == mainId || isUuidText(id))
        return WindowScope{id};
    return std::nullopt;
}

QString WindowScope::suffix() const
{
    return id == mainId ? QString() : QStringLiteral(".") + id;
}

QString WindowScope::key(const QString &base) const
{
    return base + suffix();
}

size_t qHash(const WindowScope &scope, size_t seed) noexcept
{
    return qHash(scope.id, seed);
}
