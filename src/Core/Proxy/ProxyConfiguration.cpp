#include "Core/Proxy/ProxyConfiguration.h"

#include <QChar>

namespace {

bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedSpace(text.at(start)))
        ++start;
    while (end > start && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QUrl url(const QString &preference, const QString &fallback, const QString &home)
{
    const QString path = trimmed(preference);
    if (path.isEmpty())
        return QUrl::fromLocalFile(fallback);
    if (path == QLatin1String("~"))
        return QUrl::fromLocalFile(home.isEmpty() ? QStringLiteral("/") : home);
    if (path.startsWith(QLatin1String("~/")))
        return QUrl::fromLocalFile(home + path.mid(1));
    return QUrl::fromLocalFile(path);
}

QString homeFolder(const QUrl &home)
{
    QString path = home.toLocalFile();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString ProxyConfiguration::defaultFolder(const QUrl &home)
{
    return homeFolder(home) + QStringLiteral("/.local/share/EasyCLIProxyAPI/cpa-core");
}

ProxyConfiguration ProxyConfiguration::resolved(const QString &executablePath,
                                                const QString &configPath, const QUrl &home)
{
    const QString homePath = homeFolder(home);
    const QString folder = defaultFolder(home);
    return ProxyConfiguration{
        url(executablePath, folder + QStringLiteral("/cli-proxy-api"), homePath),
        url(configPath, folder + QStringLiteral("/config.yaml"), homePath),
    };
}
