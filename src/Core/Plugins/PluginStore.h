#pragma once

#include <QHash>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class SerialQueue;

// One plug-in's small table of strings, kept in memory and saved as "<stem>.json". A burst of
// changes makes one write, `writeDelay` after the last, from a copy of the table on the store's
// own queue, so that the main thread never waits for the disk unless it asks to
// (`waitForWrites`). Main thread only, but for the writes.
class PluginStore {
public:
    // Limits, in UTF-8 bytes.
    static constexpr qsizetype largestKey = 256;
    static constexpr qsizetype largestValue = 262'144;
    static constexpr qsizetype mostKeys = 2000;
    static constexpr qsizetype largestTotal = 4'194'304;
    static constexpr int writeDelay = 750; // milliseconds

    // The store of `pluginID` in `directory`, one for the whole program: every window that loads
    // the plug-in gets the same one, until the last lets go of it. When another plug-in's store
    // is open on the same file (their ids map to one stem), the store given keeps nothing: its
    // calls answer `refusal()`, and it never reads or writes the other's file.
    static std::shared_ptr<PluginStore> shared(const QString &pluginID, const QString &directory = defaultDirectory());

    // "PluginData" in the application-support folder (under the temporary folder when there is
    // none).
    static QString defaultDirectory();
    // The file name without ".json": each code point of the id a letter, mark or number, "-" or
    // "." as it is, anything else "_"; the first 120 of them; "plugin" for an empty id.
    static QString stem(const QString &pluginID);

    // Reads the file, if any (a missing, unreadable or malformed one gives an empty table).
    PluginStore(const QString &pluginID, const QString &directory);
    // Waits until the last change is on disk.
    ~PluginStore();

    PluginStore(const PluginStore &) = delete;
    PluginStore &operator=(const PluginStore &) = delete;

    const QString &pluginID() const { return m_pluginID; }
    const QString &filePath() const { return m_filePath; }
    const QHash<QString, QString> &values() const { return m_values; }
    // The sum of every key's and value's length in UTF-8.
    qint64 totalBytes() const { return m_totalBytes; }
    // Why this store keeps nothing, or none for a working store.
    const std::optional<QString> &refusal() const { return m_refusal; }

    // Stores `value` under `key`, or says why not (and changes nothing).
    std::optional<QString> set(const QString &value, const QString &key);
    void remove(const QString &key);
    // Returns once every change so far is on disk, or its write has failed.
    void waitForWrites();

    // The UTF-8 length of `text`, counted without converting it.
    static qint64 utf8Length(QStringView text);

private:
    struct Refused {};
    PluginStore(Refused, const QString &pluginID, const QString &filePath, const QString &refusal);

    void scheduleWrite();
    void queueWrite();

    QString m_pluginID;
    QString m_filePath;
    std::optional<QString> m_refusal;
    QHash<QString, QString> m_values;
    qint64 m_totalBytes = 0;
    QTimer m_delay;
    std::unique_ptr<SerialQueue> m_queue;
};
