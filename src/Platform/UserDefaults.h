#pragma once

#include "Platform/UserDefaultsError.h"
#include "Platform/UserDefaultsLock.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class QTimer;
struct UserDefaultsChanges;

// The user's settings, in the shape of NSUserDefaults: one domain of typed values per file, at
// `$XDG_CONFIG_HOME/halvenor/<domain>.json`. The standard domain is the application id; a
// suite is just another domain ("com.halvenor.detached-window").
//
// Values keep their type: bool, integer (qint64), double, string, data (QByteArray), date
// (QDateTime, UTC, millisecond precision), array (QVariantList) and dictionary (QVariantMap),
// nested freely; other integer and list types are stored as the nearest of these. How data and
// dates look in the file is told in UserDefaultsJson.h. The typed readers coerce as
// NSUserDefaults does (UserDefaultsCoercion.h): the string "12" reads as the integer 12.
//
// A missing key is looked up in the registration domain (`registerDefaults`), which is never
// written to the file.
//
// Every member is safe to call from any thread. Changes go to memory at once and are written
// out together about 200 ms after the first of them, on this instance's writer thread (a large
// file takes a frame or more to encode and write, too long for the main thread), and by
// `synchronize`, `flushAll` (tied to aboutToQuit) and the destructor, which wait for a write
// the writer has begun and then write what is left. Writes land one at a time and in order, so
// the last state written is always the latest. An instance made on a thread without an event
// loop writes only in those ways. A write that found the folder's lock held too long by another
// writer (UserDefaultsLock) is tried again on the writer, without waiting, until it lands; the
// last write, at quit or in the destructor, waits longer for the lock.
//
// Instances of one domain, in this process or in others, share its file key by key: a write
// merges only the keys this instance set or removed since its last write into the file as it
// is then (UserDefaultsChanges), and the instance takes in what the others wrote meanwhile,
// except the keys it changed again since the write began. Of two changes to one key, the one
// written later stands. Within one process, use `standard()` and `suite()` to share one
// instance, and a private instance only to read a file as it is or in tests.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // An empty suite name is the standard domain.
    explicit UserDefaults(const QString &suiteName = QString(), QObject *parent = nullptr);
    ~UserDefaults() override;

    // The shared instances, made on first use (reading their file) and owned by the layer.
    static UserDefaults &standard();
    static UserDefaults &suite(const QString &suiteName);

    // Writes every instance's pending changes now, as the last write before the program ends
    // (`synchronizeAtQuit`); called at quit.
    static void flushAll();

    // Destroys the shared instances, writing their pending changes first, to the folder they
    // were made for, so that the next `standard()` reads the folder the environment names now.
    // Only while no other thread uses the layer.
    static void resetForTesting();
    // Runs `drop` as `resetForTesting` begins, while the shared instances still stand, the last
    // given first, once: a shared object of a higher layer that keeps one of them must go with
    // it, or its next write lands in a destroyed instance.
    static void dropWithShared(std::function<void()> drop);

    QString domainName() const { return m_domain; }
    // Empty when the domain name cannot name a file; such a domain lives in memory only.
    QString filePath() const { return m_path; }

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant object(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // nullopt when missing, as NSUserDefaults' nil: "" is a value of its own.
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QStringList> stringArrayForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    std::optional<QDateTime> dateForKey(const QString &key) const;

    // An invalid value removes the key. A value of a type with no stored form is refused with
    // a warning.
    void set(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key) { set(QVariant(value), key); }
    void setInteger(qint64 value, const QString &key) { set(QVariant(value), key); }
    void setDouble(double value, const QString &key) { set(QVariant(value), key); }
    // `setDouble` for a measure (a size, a width): a key that already holds the same number, as
    // an integer too, is left as it is. The file keeps a whole double without its fraction, so
    // it reads back as an integer; storing it again as a double would write the file for nothing.
    void setNumber(double value, const QString &key);
    void setString(const QString &value, const QString &key) { set(QVariant(value), key); }
    void removeObject(const QString &key);

    // The registered values overlaid with the stored ones.
    QVariantMap dictionaryRepresentation() const;
    // Adds to (or replaces keys in) the registration domain; emits nothing.
    void registerDefaults(const QVariantMap &defaults);

    // The whole stored dictionary of any domain: the live shared instance's if there is one,
    // else its file as it is now. nullopt when the domain has no values.
    std::optional<QVariantMap> persistentDomain(const QString &domainName) const;
    void setPersistentDomain(const QVariantMap &values, const QString &domainName);
    void removePersistentDomain(const QString &domainName);

    // Writes the pending changes now, then tells `changed` of the keys that other writers
    // changed. A failure is also told once on standard error; the values stay in memory and
    // the changes pending, to be tried again at the next write. A domain whose file can be
    // neither read nor set aside keeps failing that way, from the start, and its file is left
    // as it is.
    [[nodiscard]] std::expected<void, UserDefaultsError> synchronize();
    // `synchronize` as the last write before the program ends: it waits for another writer's
    // lock as long as `UserDefaultsLock::patienceAtQuit`, since the changes get no later chance.
    [[nodiscard]] std::expected<void, UserDefaultsError> synchronizeAtQuit();
    // `synchronize` on the writer thread, returning at once: what the timed writes do. A failure
    // is told on standard error and keeps the changes pending, as there.
    void synchronizeInBackground();

signals:
    // A key's stored value changed (set, removed, or replaced with its domain; or by another
    // writer of the file, as seen at a write). Emitted on the thread that made the change (or
    // the write; this object's thread for a write on the writer), after the change is visible;
    // not for a value set again.
    void changed(const QString &key);

private:
    QVariantMap storedValues() const;
    UserDefaults *instanceFor(const QString &domainName);
    QString pathFor(const QString &domainName) const;
    void replaceValues(const QVariantMap &values);
    void didChange(const QStringList &keys);
    void scheduleFlush();
    void scheduleRetry();
    [[nodiscard]] std::expected<void, UserDefaultsError> writeAndTell(UserDefaultsLock::Wait wait);
    void writeInBackground(UserDefaultsLock::Wait wait);
    void tell(const QStringList &keys);
    [[nodiscard]] std::expected<QStringList, UserDefaultsError> writeChanges(UserDefaultsLock::Wait wait);
    UserDefaultsChanges takeChanges();
    void restoreChanges(const UserDefaultsChanges &changes);
    QStringList takeIn(const QVariantMap &written);
    void reportWrite(const std::optional<UserDefaultsError> &failure);

    const QString m_domain;
    const QString m_folder;
    const QString m_path;

    mutable QReadWriteLock m_lock;
    QVariantMap m_values;
    QVariantMap m_registered;
    // Changed since the last write, as UserDefaultsChanges has them.
    QSet<QString> m_changedKeys;
    bool m_replacedAll = false;

    // One write at a time, so that a later state never lands before an earlier one.
    QMutex m_writeMutex;
    bool m_writeFailureReported = false;
    std::atomic_bool m_flushScheduled = false;
    QTimer *m_flushTimer;
    // Tries again, without waiting, a write that found the lock busy.
    QTimer *m_retryTimer;
    // One thread, so that the timed writes run in the order they were asked for.
    std::unique_ptr<QThreadPool> m_writer;
};
