#include "Platform/UserDefaults.h"

#include "Platform/AppIdentity.h"
#include "Platform/LogCategories.h"
#include "Platform/UserDefaultsChanges.h"
#include "Platform/UserDefaultsCoercion.h"
#include "Platform/UserDefaultsFile.h"
#include "Platform/UserDefaultsRegistry.h"
#include "Platform/UserDefaultsValue.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Long enough to gather a burst of changes (a window being dragged) into one write.
constexpr auto flushDelay = 200ms;
// Between tries of a write that found the lock busy; a try that finds it busy again costs
// nothing but a look at the lock file.
constexpr auto retryDelay = 250ms;

QString domainFor(const QString &suiteName)
{
    return suiteName.isEmpty() ? QString::fromLatin1(AppIdentity::applicationId) : suiteName;
}

QString pathIfValid(const QString &folder, const QString &domainName)
{
    return UserDefaultsFile::isValidDomainName(domainName)
               ? UserDefaultsFile::path(folder, domainName)
               : QString();
}

void warnUnstorable(const QVariant &value, const QString &key)
{
    qCWarning(lcSettings).noquote()
        << QStringLiteral("A value of type %1 cannot be stored as the setting “%2”.")
               .arg(QString::fromLatin1(value.typeName()), key);
}

template <typename T>
std::optional<T> ifOfType(const QVariant &value)
{
    if (value.typeId() != qMetaTypeId<T>())
        return std::nullopt;
    return value.value<T>();
}

std::optional<QVariantMap> unlessEmpty(const QVariantMap &values)
{
    return values.isEmpty() ? std::nullopt : std::optional(values);
}

} // namespace

UserDefaults::UserDefaults(const QString &suiteName, QObject *parent)
    : QObject(parent)
    , m_domain(domainFor(suiteName))
    , m_folder(UserDefaultsFile::folder())
    , m_path(pathIfValid(m_folder, m_domain))
    , m_flushTimer(new QTimer(this))
    , m_retryTimer(new QTimer(this))
    , m_writer(std::make_unique<QThreadPool>())
{
    m_writer->setMaxThreadCount(1);
    m_writer->setObjectName(QStringLiteral("settings writer"));
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(flushDelay);
    connect(m_flushTimer, &QTimer::timeout, this, &UserDefaults::synchronizeInBackground);
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(retryDelay);
    connect(m_retryTimer, &QTimer::timeout, this, [this] { writeInBackground(UserDefaultsLock::Wait::none); });
    if (m_path.isEmpty())
        qCWarning(lcSettings).noquote() << QStringLiteral("“%1” cannot name a settings file; its settings "
                                               "are kept in memory only.").arg(m_domain);
    else if (auto values = UserDefaultsFile::load(m_path))
        m_values = *values;
    else
        reportWrite(values.error());
    UserDefaultsRegistry::track(this);
}

UserDefaults::~UserDefaults()
{
    // A write not yet begun is left to the last one below; one under way must not outlive us.
    m_writer->clear();
    m_writer->waitForDone();
    UserDefaultsRegistry::untrack(this);
    // Without telling of others' changes: nobody can use them now.
    (void)writeChanges(UserDefaultsLock::Wait::final);
}

UserDefaults &UserDefaults::standard()
{
    return suite(QString());
}

UserDefaults &UserDefaults::suite(const QString &suiteName)
{
    return UserDefaultsRegistry::shared(domainFor(suiteName));
}

void UserDefaults::flushAll()
{
    UserDefaultsRegistry::flushAll();
}

void UserDefaults::resetForTesting()
{
    UserDefaultsRegistry::dropShared();
}

void UserDefaults::dropWithShared(std::function<void()> drop)
{
    UserDefaultsRegistry::dropWithShared(std::move(drop));
}

QVariant UserDefaults::object(const QString &key) const
{
    QReadLocker lock(&m_lock);
    const auto stored = m_values.constFind(key);
    return stored != m_values.cend() ? *stored : m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return UserDefaultsCoercion::toBool(object(key));
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    return UserDefaultsCoercion::toInteger(object(key));
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return UserDefaultsCoercion::toDouble(object(key));
}

std::optional<QString> UserDefaults::stringForKey(const QString &key) const
{
    return UserDefaultsCoercion::toString(object(key));
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString &key) const
{
    return UserDefaultsCoercion::toStringList(object(key));
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString &key) const
{
    return ifOfType<QVariantList>(object(key));
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    return ifOfType<QVariantMap>(object(key));
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    return ifOfType<QByteArray>(object(key));
}

std::optional<QDateTime> UserDefaults::dateForKey(const QString &key) const
{
    return ifOfType<QDateTime>(object(key));
}

void UserDefaults::set(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const auto stored = UserDefaultsValue::normalized(value);
    if (!stored) {
        warnUnstorable(value, key);
        return;
    }
    {
        QWriteLocker lock(&m_lock);
        const auto current = m_values.constFind(key);
        if (current != m_values.cend() && UserDefaultsValue::same(*current, *stored))
            return;
        m_values.insert(key, *stored);
        m_changedKeys.insert(key);
    }
    didChange({key});
}

void UserDefaults::setNumber(double value, const QString &key)
{
    if (object(key).isValid() && doubleForKey(key) == value)
        return;
    setDouble(value, key);
}

void UserDefaults::removeObject(const QString &key)
{
    {
        QWriteLocker lock(&m_lock);
        if (m_values.remove(key) == 0)
            return;
        m_changedKeys.insert(key);
    }
    didChange({key});
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QReadLocker lock(&m_lock);
    QVariantMap merged = m_registered;
    merged.insert(m_values);
    return merged;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QVariantMap stored;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (auto value = UserDefaultsValue::normalized(it.value()))
            stored.insert(it.key(), *value);
        else
            warnUnstorable(it.value(), it.key());
    }
    QWriteLocker lock(&m_lock);
    m_registered.insert(stored);
}

std::optional<QVariantMap> UserDefaults::persistentDomain(const QString &domainName) const
{
    const UserDefaults *live =
        domainName == m_domain ? this : UserDefaultsRegistry::existingShared(domainName);
    if (live)
        return unlessEmpty(live->storedValues());
    const QString path = pathFor(domainName);
    if (path.isEmpty())
        return std::nullopt;
    const auto values = UserDefaultsFile::read(path);
    if (!values) {
        qCWarning(lcSettings).noquote() << values.error().message;
        return std::nullopt;
    }
    return *values;
}

void UserDefaults::setPersistentDomain(const QVariantMap &values, const QString &domainName)
{
    const auto stored = UserDefaultsValue::normalized(values);
    if (!stored) {
        warnUnstorable(values, domainName);
        return;
    }
    if (UserDefaults *live = instanceFor(domainName)) {
        live->replaceValues(stored->toMap());
        return;
    }
    const QString path = pathFor(domainName);
    if (path.isEmpty())
        return;
    const UserDefaultsChanges replacement{stored->toMap(), {}, true};
    if (const auto written = replacement.save(path); !written)
        qCWarning(lcSettings).noquote() << written.error().message;
}

void UserDefaults::removePersistentDomain(const QString &domainName)
{
    setPersistentDomain(QVariantMap(), domainName);
}

std::expected<void, UserDefaultsError> UserDefaults::synchronize()
{
    return writeAndTell(UserDefaultsLock::Wait::usual);
}

std::expected<void, UserDefaultsError> UserDefaults::synchronizeAtQuit()
{
    return writeAndTell(UserDefaultsLock::Wait::final);
}

void UserDefaults::synchronizeInBackground()
{
    writeInBackground(UserDefaultsLock::Wait::usual);
}

std::expected<void, UserDefaultsError> UserDefaults::writeAndTell(UserDefaultsLock::Wait wait)
{
    const auto takenIn = writeChanges(wait);
    if (!takenIn)
        return std::unexpected(takenIn.error());
    tell(*takenIn);
    return {};
}

// The changes are taken when the write begins, under the write mutex, so a change made while
// an earlier write runs is carried by a later one and never written over by an older state.
void UserDefaults::writeInBackground(UserDefaultsLock::Wait wait)
{
    m_writer->start([this, wait] {
        const auto takenIn = writeChanges(wait);
        // Receivers live on this object's thread; the call is dropped if this object goes first.
        if (takenIn && !takenIn->isEmpty())
            QMetaObject::invokeMethod(this, [this, keys = *takenIn] { tell(keys); }, Qt::QueuedConnection);
    });
}

void UserDefaults::tell(const QStringList &keys)
{
    for (const QString &key : keys)
        emit changed(key);
}

QVariantMap UserDefaults::storedValues() const
{
    QReadLocker lock(&m_lock);
    return m_values;
}

UserDefaults *UserDefaults::instanceFor(const QString &domainName)
{
    return domainName == m_domain ? this : UserDefaultsRegistry::existingShared(domainName);
}

QString UserDefaults::pathFor(const QString &domainName) const
{
    return pathIfValid(m_folder, domainName);
}

void UserDefaults::replaceValues(const QVariantMap &values)
{
    QStringList keys;
    {
        QWriteLocker lock(&m_lock);
        keys = UserDefaultsValue::changedKeys(m_values, values);
        m_values = values;
        // Written even when this instance sees no difference: other writers may have added keys.
        m_replacedAll = true;
    }
    didChange(keys);
}

void UserDefaults::didChange(const QStringList &keys)
{
    scheduleFlush();
    for (const QString &key : keys)
        emit changed(key);
}

void UserDefaults::scheduleFlush()
{
    // A thread without an event loop cannot run the timer (before the application exists, or
    // a plain std::thread): the write then waits for synchronize, flushAll or the destructor.
    if (!QAbstractEventDispatcher::instance(thread()) || m_flushScheduled.exchange(true))
        return;
    // Directly on this object's thread; from any other, queued to it, as timers are per thread.
    QMetaObject::invokeMethod(this, [this] { m_flushTimer->start(); }, Qt::AutoConnection);
}

void UserDefaults::scheduleRetry()
{
    if (!QAbstractEventDispatcher::instance(thread()))
        return;
    QMetaObject::invokeMethod(this, [this] { m_retryTimer->start(); }, Qt::AutoConnection);
}

// The keys that other writers changed, now taken in; emitted by the caller, without the write
// mutex, so that a receiver may write again.
std::expected<QStringList, UserDefaultsError> UserDefaults::writeChanges(UserDefaultsLock::Wait wait)
{
    QMutexLocker writing(&m_writeMutex);
    // Cleared before the changes are taken: a change made after this schedules its own write.
    m_flushScheduled = false;
    const UserDefaultsChanges changes = takeChanges();
    if (changes.isEmpty() || m_path.isEmpty())
        return QStringList();
    const auto written = changes.save(m_path, wait);
    if (!written) {
        restoreChanges(changes);
        reportWrite(written.error());
        // Another writer was slow, not the file at fault: the changes must not wait for the
        // next change to be tried again, which may never come before the program ends.
        if (written.error().lockWasBusy)
            scheduleRetry();
        return std::unexpected(written.error());
    }
    reportWrite(std::nullopt);
    return takeIn(*written);
}

UserDefaultsChanges UserDefaults::takeChanges()
{
    QWriteLocker lock(&m_lock);
    return {m_values, std::exchange(m_changedKeys, {}), std::exchange(m_replacedAll, false)};
}

void UserDefaults::restoreChanges(const UserDefaultsChanges &changes)
{
    QWriteLocker lock(&m_lock);
    m_changedKeys.unite(changes.keys);
    m_replacedAll = m_replacedAll || changes.replacesAll;
}

// What the file now holds replaces this instance's values, except where they changed since the
// changes were taken: those are written next, over what is in the file.
QStringList UserDefaults::takeIn(const QVariantMap &written)
{
    QWriteLocker lock(&m_lock);
    if (m_replacedAll)
        return {};
    QStringList keys = UserDefaultsValue::changedKeys(m_values, written);
    keys.removeIf([this](const QString &key) { return m_changedKeys.contains(key); });
    const UserDefaultsChanges others{written, QSet<QString>(keys.cbegin(), keys.cend())};
    m_values = others.appliedTo(m_values);
    return keys;
}

void UserDefaults::reportWrite(const std::optional<UserDefaultsError> &failure)
{
    // Once until a write succeeds again, not once per change.
    if (failure && !m_writeFailureReported)
        qCWarning(lcSettings).noquote() << failure->message
                             << QStringLiteral("The settings are kept in memory only.");
    m_writeFailureReported = failure.has_value();
}
