#include "Core/Preview/PreviewText.h"

#include <QDir>

std::optional<QUrl> PreviewText::url(const QString &target, const PreviewStyle &style)
{
    const QUrl parsed(target, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed;
    if (target.startsWith(u'#') || style.baseUrl.isEmpty())
        return std::nullopt;
    const QString path = target.section(u'#', 0, 0);
    if (path.isEmpty())
        return std::nullopt;
    if (path.startsWith(u'/'))
        return QUrl::fromLocalFile(QDir::cleanPath(path));
    const QString base = style.baseUrl.isLocalFile() ? style.baseUrl.toLocalFile() : style.baseUrl.path();
    return QUrl::fromLocalFile(QDir::cleanPath(base + u'/' + path));
}
