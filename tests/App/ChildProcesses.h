#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>

// The processes a program started, as /proc tells of them: for the tests that look at the
// shells the real program runs.
namespace ChildProcesses {

// A process as /proc tells it.
struct ProcessInfo {
    qint64 pid = 0;
    QByteArray argv0;
    QHash<QByteArray, QByteArray> environment;
    QString workingDirectory;
};

inline QByteArray readProc(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent's id from /proc/<pid>/stat: the field after the parenthesised command, which may
// hold spaces itself.
inline qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

inline QList<ProcessInfo> childrenOf(qint64 parent)
{
    QList<ProcessInfo> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || parentOf(pid) != parent)
            continue;
        ProcessInfo info;
        info.pid = pid;
        info.argv0 = readProc(pid, "cmdline").split('\0').value(0);
        for (const QByteArray &variable : readProc(pid, "environ").split('\0')) {
            const qsizetype equals = variable.indexOf('=');
            if (equals > 0)
                info.environment.insert(variable.left(equals), variable.mid(equals + 1));
        }
        info.workingDirectory = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
        children << info;
    }
    return children;
}

// Gone, or a zombie nobody reaped yet.
inline bool hasEnded(qint64 pid)
{
    const QByteArray stat = readProc(pid, "stat");
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace ChildProcesses
