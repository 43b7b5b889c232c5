/*
 * Decides whether the application looks dark and swaps its style and palette to match. The
 * portal's answer and any forced wish feed `isDark()`, and `apply()` compares that with the
 * desktop's own palette to choose between our palette and the desktop's. The constructor reads the
 * portal, subscribes to changes and then applies; later answers, signals and forced wishes store
 * their value, apply again and emit `changed()`. `startReading()` only pays off before the first
 * `shared()`, which takes over the read it left waiting.
 */
#include "Platform/DesktopAppearance.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <utility>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString fusion = QStringLiteral("fusion");

// Long enough for a running portal to answer, short enough not to hold up the first window
// when the portal hangs; a slow portal's answer still arrives later.
constexpr int startupTimeoutMs = 500;

const QString readOneMethod = QStringLiteral("ReadOne");
// Portals before version 2 have only the older `Read`.
const QString readMethod = QStringLiteral("Read");

QDBusMessage readCall(const QString &method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceNamespace << colorSchemeKey;
    return call;
}

// The number types D-Bus can carry. Booleans and strings are left out because `toLongLong()` would
// convert them too: true would turn into 1 and pass for a wish for dark.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

// Both questions at once, the older one in case the portal lacks the newer: one wait for an
// answer instead of two in turn.
struct DesktopAppearance::PortalRead {
    // Ties the calls to their connection, so that an instance on another bus does not take an
    // answer from the session bus.
    QString busName;
    QDBusPendingCall readOne;
    QDBusPendingCall read;
};

DesktopAppearance &DesktopAppearance::shared()
{
    // The application object deletes the instance as its child; the QPointer then turns null, so a
    // later call makes a new one instead of returning a dangling reference.
    static QPointer<DesktopAppearance> instance;
    if (!instance)
        instance = new DesktopAppearance(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *instance;
}

std::optional<DesktopAppearance::PortalRead> &DesktopAppearance::startedRead()
{
    static std::optional<PortalRead> read;
    return read;
}

void DesktopAppearance::startReading()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && !startedRead())
        startedRead() = startRead(bus);
}

DesktopAppearance::PortalRead DesktopAppearance::startRead(const QDBusConnection &bus)
{
    return {bus.name(), bus.asyncCall(readCall(readOneMethod), startupTimeoutMs),
            bus.asyncCall(readCall(readMethod), startupTimeoutMs)};
}

DesktopAppearance::DesktopAppearance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    readPortal();
    if (m_bus.isConnected())
        m_bus.connect(portalService, portalPath, settingsInterface,
                      QStringLiteral("SettingChanged"), this,
                      SLOT(settingChanged(QString, QString, QDBusVariant)));
    apply();
}

DesktopAppearance::~DesktopAppearance()
{
    // With both wishes gone, `isDark()` equals the desktop palette's darkness, so `apply()` finds
    // no reason for our palette and gives the desktop's style and palette back.
    m_forcedDark.reset();
    m_colorScheme.reset();
    apply();
}

void DesktopAppearance::readPortal()
{
    if (!m_bus.isConnected())
        return;
    std::optional<PortalRead> &started = startedRead();
    // A started read is used once: the exchange empties the shared slot, so a later instance asks
    // afresh rather than taking an old answer.
    PortalRead read = started && started->busName == m_bus.name() ? *std::exchange(started, std::nullopt) : startRead(m_bus);
    QString method = readOneMethod;
    // The timeout has run since the call was sent, so a read started 300 ms ago holds this up for
    // about 200 ms at most.
    read.readOne.waitForFinished();
    QDBusMessage reply = read.readOne.reply();
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        method = readMethod;
        // Sent together with the first call, so falling back keeps the whole wait near 500 ms
        // instead of doubling it.
        read.read.waitForFinished();
        reply = read.read.reply();
    }
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // Set without `setColorScheme()`: the constructor applies it afterwards, and nobody can be
        // connected to `changed()` yet.
        m_colorScheme = colorSchemeFromPortal(reply.arguments().value(0));
        return;
    }
    // Only a portal that was too slow is asked again, with the method that got no answer in time.
    // Other errors, such as a missing service, leave the scheme unset and the palette decides.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        readAsync(method);
}

void DesktopAppearance::readAsync(const QString &method)
{
    // Without the short startup timeout, as nothing waits here. An error reply leaves the scheme
    // as it was.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readCall(method)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ReplyMessage)
                    setColorScheme(colorSchemeFromPortal(reply.arguments().value(0)));
            });
}

void DesktopAppearance::settingChanged(const QString &nameSpace, const QString &key,
                                       const QDBusVariant &value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey)
        setColorScheme(colorSchemeFromPortal(value.variant()));
}

void DesktopAppearance::setColorScheme(std::optional<ColorScheme> scheme)
{
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    apply();
    emit changed();
}

bool DesktopAppearance::systemIsDark() const
{
    if (m_colorScheme == ColorScheme::dark)
        return true;
    if (m_colorScheme == ColorScheme::light)
        return false;
    // Reached both for no preference and for no usable answer.
    return desktopPaletteIsDark();
}

void DesktopAppearance::setForcedDark(std::optional<bool> dark)
{
    if (dark == m_forcedDark)
        return;
    m_forcedDark = dark;
    apply();
    emit changed();
}

bool DesktopAppearance::desktopPaletteIsDark() const
{
    // While our palette is in use, the application's palette says nothing about the desktop's, so
    // the remembered darkness stands in for it.
    return m_ownPalette ? m_desktopPaletteWasDark : isDarkPalette(QGuiApplication::palette());
}

void DesktopAppearance::apply()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    // Our palette only where the desktop's would contradict what is wanted: a desktop palette
    // that already fits (a dark theme under a dark wish) is the user's own and stays.
    const bool dark = isDark();
    // A forced look takes our palette even when the desktop's is equally dark. Unforced, a light
    // desktop palette with portal value 1 gives true against false, so ours is used; a change to 2
    // gives false against false, and the desktop's returns.
    const bool ownPalette = m_forcedDark.has_value() || dark != desktopPaletteIsDark();
    if (ownPalette) {
        // Recorded only on the way in, before the style or palette changes. Going from forced dark
        // to forced light must not record our own look as the desktop's.
        if (!m_ownPalette) {
            m_desktopPaletteWasDark = isDarkPalette(QGuiApplication::palette());
            m_desktopStyle = QApplication::style()->name();
            m_ownPalette = true;
        }
        // Native styles may draw with their own colours; Fusion draws with the palette.
        if (QApplication::style()->name() != fusion)
            QApplication::setStyle(QStyleFactory::create(fusion));
        QApplication::setPalette(palette(dark));
        return;
    }
    if (!m_ownPalette)
        return;
    m_ownPalette = false;
    if (!m_desktopStyle.isEmpty() && m_desktopStyle != QApplication::style()->name())
        QApplication::setStyle(QStyleFactory::create(m_desktopStyle));
    // An empty palette resolves to the desktop's and goes on following it.
    QApplication::setPalette(QPalette());
}

QPalette DesktopAppearance::palette(bool dark)
{
    if (!dark) {
        const std::unique_ptr<QStyle> style(QStyleFactory::create(fusion));
        return style ? style->standardPalette() : QPalette(QColor(239, 239, 239));
    }
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor text(230, 230, 232);
    const QColor disabledText(128, 128, 132);
    const QColor highlight(42, 120, 200);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(32, 32, 35));
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 90, 90));
    palette.setColor(QPalette::Light, QColor(72, 72, 76));
    palette.setColor(QPalette::Midlight, QColor(58, 58, 62));
    palette.setColor(QPalette::Mid, QColor(38, 38, 41));
    palette.setColor(QPalette::Dark, QColor(28, 28, 30));
    palette.setColor(QPalette::Shadow, QColor(16, 16, 18));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(110, 170, 240));
    palette.setColor(QPalette::LinkVisited, QColor(170, 140, 230));
    // Must follow the calls above: without a colour group they set every group, and would
    // overwrite these disabled colours.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return palette;
}

bool DesktopAppearance::isDarkPalette(const QPalette &palette)
{
    // Compares text with background, so no fixed threshold is needed: our dark palette has text at
    // 231 over a window at about 46. Equal lightness counts as light.
    return palette.color(QPalette::WindowText).lightness()
           > palette.color(QPalette::Window).lightness();
}

std::optional<DesktopAppearance::ColorScheme>
DesktopAppearance::colorSchemeFromPortal(const QVariant &value)
{
    QVariant unwrapped = value;
    // `ReadOne` needs one round and `Read` two, while `SettingChanged` arrives here already
    // unwrapped. Anything still wrapped after three rounds fails the number check below, as does
    // the invalid value of a reply without arguments.
    for (int depth = 0; depth < 3 && unwrapped.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        unwrapped = qvariant_cast<QDBusVariant>(unwrapped).variant();
    if (!isIntegral(unwrapped.typeId()))
        return std::nullopt;
    switch (unwrapped.toLongLong()) {
    case 0: return ColorScheme::noPreference;
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return std::nullopt;
    }
}
