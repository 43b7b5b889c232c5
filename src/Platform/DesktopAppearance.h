#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;
class QVariant;

// Whether the desktop wants light or dark, and the application's own light or dark look.
//
// The desktop's wish comes from the XDG desktop portal (`org.freedesktop.portal.Settings`,
// namespace "org.freedesktop.appearance", key "color-scheme") and is followed live through the
// portal's `SettingChanged` signal. Without a portal, or when it states no preference, the
// lightness of the desktop's own palette decides.
//
// The application either follows the desktop or is forced light or dark; a forced look, and a
// desktop wish that the desktop's own palette does not honour, are drawn with the Fusion style
// and our palettes. Main thread only; needs a QApplication.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    // The portal's values 0, 1, 2.
    enum class ColorScheme { noPreference, dark, light };

    // Over the session bus; made on first use and owned by the application object.
    static DesktopAppearance &shared();

    // Asks the session bus's portal now, so that its answer comes while the application builds
    // its window; the shared instance, once made, waits only for what is left of it.
    static void startReading();

    // Over `bus` (a test's private bus); reads the portal once, waiting briefly.
    explicit DesktopAppearance(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopAppearance() override;

    // The portal's last answer; nullopt without a portal.
    std::optional<ColorScheme> colorScheme() const { return m_colorScheme; }

    // Whether the desktop wants a dark interface.
    bool systemIsDark() const;

    // nullopt follows the desktop; true or false forces dark or light.
    void setForcedDark(std::optional<bool> dark);
    std::optional<bool> forcedDark() const { return m_forcedDark; }

    // Whether the application looks dark now.
    bool isDark() const { return m_forcedDark.value_or(systemIsDark()); }

    // The palettes we draw with when the desktop's own does not fit.
    static QPalette palette(bool dark);
    static bool isDarkPalette(const QPalette &palette);

    // A "color-scheme" value as the portal sends it: a number, wrapped in one variant by
    // `ReadOne` and in two by the older `Read`. nullopt for anything else.
    static std::optional<ColorScheme> colorSchemeFromPortal(const QVariant &value);

signals:
    // The desktop's wish, or the application's forced look, changed.
    void changed();

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    struct PortalRead;
    static std::optional<PortalRead> &startedRead();
    static PortalRead startRead(const QDBusConnection &bus);
    void readPortal();
    void readAsync(const QString &method);
    void setColorScheme(std::optional<ColorScheme> scheme);
    void apply();
    bool desktopPaletteIsDark() const;

    QDBusConnection m_bus;
    std::optional<ColorScheme> m_colorScheme;
    std::optional<bool> m_forcedDark;
    // Whether our palette (and the Fusion style) replaces the desktop's now.
    bool m_ownPalette = false;
    // The desktop palette's darkness, as last seen while it was in use.
    bool m_desktopPaletteWasDark = false;
    QString m_desktopStyle;
};
