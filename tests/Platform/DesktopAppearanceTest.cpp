/*
 * Checks how DesktopAppearance reads the desktop's colour scheme, puts a forced look over it and
 * gives the desktop's own look back. The portal tests run a private message bus, register a fake
 * settings portal there, move it to a thread of its own and then give the object under test a
 * second connection to that bus. The scheme that both threads touch is held in an atomic.
 * Tear-down goes through the connections first, then the thread, then the bus.
 */
#include "Platform/DesktopAppearance.h"

#include "support/IsolatedTest.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>

#include <atomic>

#include <csignal>
#include <sys/prctl.h>

namespace {

using ColorScheme = DesktopAppearance::ColorScheme;

TEST(DesktopAppearanceTest, ColourSchemeAsThePortalSendsIt)
{
    const auto wrapped = [](const QVariant &value) {
        return QVariant::fromValue(QDBusVariant(value));
    };
    // The portal's numbers are 0, 1 and 2; a signed 1 counts too, while 3, a text and an empty
    // variant give nullopt rather than noPreference, so a bad answer stays apart from a desktop
    // without a wish.
    const struct {
        QVariant value;
        std::optional<ColorScheme> expected;
    } rows[] = {
        {QVariant(0u), ColorScheme::noPreference},
        {QVariant(1u), ColorScheme::dark},
        {QVariant(2u), ColorScheme::light},
        {wrapped(QVariant(1u)), ColorScheme::dark},          // ReadOne
        {wrapped(wrapped(QVariant(2u))), ColorScheme::light}, // Read
        {QVariant(1), ColorScheme::dark},
        {QVariant(3u), std::nullopt},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(DesktopAppearance::colorSchemeFromPortal(row.value), row.expected)
            << row.value.typeName();
}

TEST(DesktopAppearanceTest, ForcedLooksAndBackToTheDesktop)
{
    EXPECT_TRUE(DesktopAppearance::isDarkPalette(DesktopAppearance::palette(true)));
    EXPECT_FALSE(DesktopAppearance::isDarkPalette(DesktopAppearance::palette(false)));

    // Taken before the appearance exists, since palette and style belong to the whole application
    // and are replaced while a look is forced.
    const QColor desktopWindow = QGuiApplication::palette().color(QPalette::Window);
    const QString desktopStyle = QApplication::style()->name();
    const bool desktopIsDark = DesktopAppearance::isDarkPalette(QGuiApplication::palette());

    // A connection by a name that was never connected is a closed one, so no portal answers and
    // the scheme stays nullopt.
    DesktopAppearance appearance(QDBusConnection(QStringLiteral("no such bus")));
    EXPECT_EQ(appearance.colorScheme(), std::nullopt);
    QSignalSpy changed(&appearance, &DesktopAppearance::changed);
    for (bool dark : {true, false, true}) {
        appearance.setForcedDark(dark);
        EXPECT_EQ(appearance.isDark(), dark);
        EXPECT_EQ(DesktopAppearance::isDarkPalette(QGuiApplication::palette()), dark);
        EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
        // What the desktop wants is still told apart from what we show.
        EXPECT_EQ(appearance.systemIsDark(), desktopIsDark);
    }
    EXPECT_EQ(changed.count(), 3);

    appearance.setForcedDark(std::nullopt);
    EXPECT_EQ(appearance.isDark(), desktopIsDark);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), desktopWindow);
    EXPECT_EQ(QApplication::style()->name(), desktopStyle);
}

// The settings interface of the desktop portal, answering with a colour scheme that the test
// sets, served from a thread of its own so that the client's blocking read finds it awake.
// As a portal before version 2 it refuses `ReadOne` as unknown and answers the older `Read`,
// in its two wrappings.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Atomic because the test sets it from its own thread while the portal's thread may be
    // answering a read.
    std::atomic_uint scheme = 1;
    std::atomic_bool beforeVersion2 = false;

public slots:
    // sendErrorReply() marks the call as answered, so in the refusing case the value returned
    // below is not sent; the client sees just the error.
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key)
    {
        Q_UNUSED(nameSpace);
        Q_UNUSED(key);
        if (beforeVersion2)
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
        return QDBusVariant(QVariant::fromValue(scheme.load()));
    }

    // Wraps the number once more than ReadOne: with scheme 2 the client gets a variant that holds
    // a variant that holds 2.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        Q_UNUSED(nameSpace);
        Q_UNUSED(key);
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme.load()))));
    }

    void announce(uint value)
    {
        scheme = value;
        emit SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                            QStringLiteral("color-scheme"),
                            QDBusVariant(QVariant::fromValue(value)));
    }

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

class DesktopAppearancePortalTest : public IsolatedTest {
protected:
    void TearDown() override
    {
        // Connections are kept by name for the whole process; left open, the next test would be
        // handed this one's, whose bus is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        // In its own thread, which deletes what is left to delete as it finishes.
        if (portal)
            portal->deleteLater();
        // Destroying a QThread that still runs aborts the program, so the loop is ended and waited
        // for. Both calls return at once when the thread was never started.
        portalThread.quit();
        portalThread.wait();
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished();
        }
        IsolatedTest::TearDown();
    }

    // A private session bus of our own; empty when this machine has no bus daemon.
    QString startBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return QString();
        QFile config(pathFor("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return QString();
        // With a listen address of the form unix:dir= the daemon picks the socket's name itself,
        // so clients learn the address from what it prints.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                     "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir="
                     + root().toUtf8()
                     + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // Gone with the test program, even when a failing test never reaches its tear-down.
        bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Without --nofork the daemon could detach, and then neither kill() nor the parent-death
        // signal would reach it.
        bus.start(daemon, {"--config-file=" + config.fileName(), "--print-address", "--nofork"});
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000))
            return QString();
        return QString::fromUtf8(bus.readLine()).trimmed();
    }

    // The portal, registered on a bus of its own and served from its own thread; empty when
    // this machine has no bus daemon.
    QString startPortal(bool beforeVersion2)
    {
        const QString address = startBus();
        if (address.isEmpty())
            return address;
        portal = new FakePortal;
        portal->beforeVersion2 = beforeVersion2;
        QDBusConnection portalBus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        EXPECT_TRUE(portalBus.isConnected());
        EXPECT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // The name is claimed after the object is in place, so whoever finds the service finds the
        // object too.
        EXPECT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        // Moved only now, together with what registering hung on it.
        portal->moveToThread(&portalThread);
        portalThread.start();
        return address;
    }

    QProcess bus;
    QThread portalThread;
    QPointer<FakePortal> portal;
};

TEST_F(DesktopAppearancePortalTest, FollowsThePortalLive)
{
    const QString address = startPortal(false);
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";

    const bool desktopPaletteIsDark = DesktopAppearance::isDarkPalette(QGuiApplication::palette());
    {
        DesktopAppearance appearance(
            QDBusConnection::connectToBus(address, QStringLiteral("client")));
        // The fake's scheme starts at 1, and it is already known here without an event loop having
        // run, so the constructor has read it.
        EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
        EXPECT_TRUE(appearance.systemIsDark());
        EXPECT_TRUE(DesktopAppearance::isDarkPalette(QGuiApplication::palette()));

        QSignalSpy changed(&appearance, &DesktopAppearance::changed);
        // The portal lives in another thread, so the call is queued there; wait() then runs this
        // thread's event loop until the changed signal comes or 5 seconds pass.
        QMetaObject::invokeMethod(portal, "announce", Q_ARG(uint, 2u));
        ASSERT_TRUE(changed.wait(5000));
        EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
        EXPECT_FALSE(appearance.systemIsDark());
        EXPECT_FALSE(DesktopAppearance::isDarkPalette(QGuiApplication::palette()));
    }
    // With the appearance destroyed, the application's palette must be as dark or light as before
    // it.
    EXPECT_EQ(DesktopAppearance::isDarkPalette(QGuiApplication::palette()), desktopPaletteIsDark);
}

TEST_F(DesktopAppearancePortalTest, APortalBeforeVersion2IsReadTheOlderWay)
{
    const QString address = startPortal(true);
    if (address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    // Changed from the starting 1 before the client connects, so its first read, by way of `Read`,
    // must give light.
    portal->scheme = 2;
    DesktopAppearance appearance(QDBusConnection::connectToBus(address, QStringLiteral("client")));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
}

} // namespace

#include "DesktopAppearanceTest.moc"
