#pragma once

#include "support/EventWaits.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <functional>

// The stand-in for the `claude` agent (tests/mcp-client/fake-claude.mjs, run by Node.js), started
// as the program starts the agent: through a `claude` first on the search path, in a folder of
// the test's, with the test's arguments. Its output lines are gathered while the event loop
// runs, so that the editor tools it calls are answered meanwhile.
class FakeClaude {
public:
    static QString script() { return QStringLiteral(HALVENOR_SOURCE_DIR "/tests/mcp-client/fake-claude.mjs"); }
    static QString node() { return QStringLiteral("/usr/bin/node"); }

    // `folder` receives the `claude` wrapper in "bin" and the fake's record in "log".
    explicit FakeClaude(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(bin());
        writeTestFile(program(), QStringLiteral("#!/bin/sh\nexec '%1' '%2' \"$@\"\n").arg(node(), script()).toUtf8());
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { gather(); });
    }
    ~FakeClaude()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString bin() const { return m_folder + QStringLiteral("/bin"); }
    QString program() const { return bin() + QStringLiteral("/claude"); }
    QString logFolder() const { return m_folder + QStringLiteral("/log"); }
    QByteArray logged(const QString &name) const { return readTestFile(logFolder() + u'/' + name); }

    // Starts it in `workingDirectory` with `arguments`; `environment` is added to the test's.
    bool start(const QStringList &arguments, const QString &workingDirectory,
               const QHash<QString, QString> &environment = {})
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("PATH"), bin() + u':' + variables.value(QStringLiteral("PATH")));
        variables.insert(QStringLiteral("FAKE_CLAUDE_LOG"), logFolder());
        for (auto variable = environment.begin(); variable != environment.end(); ++variable)
            variables.insert(variable.key(), variable.value());
        process.setProcessEnvironment(variables);
        process.setWorkingDirectory(workingDirectory);
        process.start(program(), arguments);
        return process.waitForStarted(EventWaits::deadlineMs);
    }

    bool send(const QByteArray &line) { return process.write(line) == line.size(); }
    void closeInput() { process.closeWriteChannel(); }

    // Until an output line satisfies `found`, or the fake ends.
    bool waitForLine(const std::function<bool(const QByteArray &)> &found)
    {
        qsizetype seen = 0;
        bool hit = false;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                gather();
                for (; seen < m_lines.size() && !hit; ++seen)
                    hit = found(m_lines.at(seen));
                return hit || process.state() == QProcess::NotRunning;
            },
            EventWaits::deadlineMs));
        return hit;
    }
    // Until a line of this "type" comes after the first `after` lines.
    bool waitForType(const QString &type, qsizetype after = 0)
    {
        qsizetype index = 0;
        return waitForLine([&](const QByteArray &line) {
            return index++ >= after && QJsonDocument::fromJson(line).object().value(u"type").toString() == type;
        });
    }
    bool waitForEnd()
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, EventWaits::deadlineMs);
    }

    // Every output line so far, without its line feed.
    const QList<QByteArray> &lines() const { return m_lines; }
    QByteArray standardError() { return m_errors += process.readAllStandardError(); }

    QProcess process;

private:
    void gather()
    {
        m_pending += process.readAllStandardOutput();
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            m_lines.append(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    const QString m_folder;
    QByteArray m_pending;
    QByteArray m_errors;
    QList<QByteArray> m_lines;
};
