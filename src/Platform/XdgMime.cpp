#include "Platform/XdgMime.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

struct Outcome {
    bool succeeded = false;
    QByteArray output;
};

Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(XdgMime::timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, process.readAllStandardOutput()};
}

// A MIME type or desktop file name that the tool would read as an option is no type at all.
bool isArgument(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('-'));
}

} // namespace

std::optional<QString> XdgMime::installed()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QString XdgMime::defaultFor(const QString &mimeType) const
{
    if (!isArgument(mimeType))
        return {};
    const Outcome outcome = run(m_program, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!outcome.succeeded)
        return {};
    // The first line names the desktop file; nothing when no application opens the type.
    return QString::fromUtf8(outcome.output).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool XdgMime::makeDefault(const QString &desktopFile, const QString &mimeType)
{
    if (!isArgument(desktopFile) || !isArgument(mimeType))
        return false;
    return run(m_program, {QStringLiteral("default"), desktopFile, mimeType}).succeeded;
}
