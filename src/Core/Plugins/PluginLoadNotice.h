#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What a window says, without holding anyone up, of the plug-ins that did not load: a line
// "“<name>” did not load: <reason>" for each failure of its last start or reload, and one for
// each plug-in switched off since, until the person dismisses it or the next load says anew.
// Main thread only.
class PluginLoadNotice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static QString line(const QString &pluginName, const QString &reason);

    // Empty while nothing is to be said.
    const QStringList &lines() const { return m_lines; }
    // A load ended with these lines (none when every plug-in loaded).
    void say(const QStringList &lines);
    void dismiss();

signals:
    void changed();

private:
    QStringList m_lines;
};
