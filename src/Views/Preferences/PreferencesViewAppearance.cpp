/*
 * Builds the tab for mode, themes, font and size. Each control is filled first and then bound to
 * the store, because binding shows the current value at once and needs the choices to be there.
 * After that a user's change goes to the setting, and the setting's signal brings the value back
 * to the control, with no copy of it kept in between.
 */
#include "Views/Preferences/PreferencesView.h"

#include "Core/Appearance/Theme.h"
#include "Views/Preferences/PreferencesBinding.h"
#include "Views/Preferences/PreferencesForm.h"
#include "Views/Preferences/PreferencesGroup.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

using namespace PreferencesBinding;

// Pairs in the order the picker expects: the name is what the user reads, the id is what the
// setting stores and is looked up by.
QList<std::pair<QString, QString>> themeChoices(const QList<Theme> &themes)
{
    QList<std::pair<QString, QString>> choices;
    for (const Theme &theme : themes)
        choices.append({theme.name, theme.id});
    return choices;
}

// Three buttons side by side of which one is down: the mode in force.
QWidget *appearanceSegments(AppSettings &settings)
{
    auto *segments = new QWidget;
    segments->setObjectName(QStringLiteral("appearance"));
    auto *row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The mode in force stands out in the selection colour, in the light and the dark palette.
    segments->setStyleSheet(QStringLiteral(
        "QPushButton:checked { background-color: palette(highlight); color: palette(highlighted-text);"
        " border: 1px solid palette(highlight); border-radius: 3px; padding: 4px 10px; }"));
    auto *group = new QButtonGroup(segments);
    const std::pair<AppearanceMode, const char *> modes[] = {
        {AppearanceMode::system, "Follow System"}, {AppearanceMode::light, "Light"}, {AppearanceMode::dark, "Dark"}};
    for (const auto &[mode, title] : modes) {
        auto *button = new QPushButton(PreferencesView::tr(title));
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("appearance.") + AppearanceModes::rawValue(mode));
        // The button's id is the number of its mode; the binding casts it back to the mode when
        // the button goes down.
        group->addButton(button, int(mode));
        row->addWidget(button);
    }
    // Comes after the loop because the binding at once looks up the button of the current mode and
    // checks it, without testing for a missing one.
    exclusive(settings, group, &AppSettings::appearance, &AppSettings::setAppearance, &AppSettings::appearanceChanged);
    return segments;
}

// The size slider and, after it, the size in force as a whole number of points.
QWidget *fontSize(AppSettings &settings)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("fontSize"));
    slider->setRange(8, 32);
    slider->setSingleStep(1);
    // Paging moves by one point as well, instead of the slider's default of ten.
    slider->setPageStep(1);
    slider->setMinimumWidth(180);
    auto *points = new QLabel;
    points->setObjectName(QStringLiteral("fontSize.text"));
    // A fixed width keeps the slider from shifting when the text goes from one digit to two.
    points->setFixedWidth(46);
    points->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(slider);
    row->addWidget(points);
    follow(settings, &AppSettings::fontSizeChanged, holder, [&settings, slider, points] {
        const QSignalBlocker quiet(slider);
        // The slider holds its value within 8 to 32, while the text shows the setting itself. A
        // stored size of 40 would put the slider at 32 beside "40 pt", and as the slider's signals
        // are blocked, 32 would not be written back.
        slider->setValue(int(settings.fontSize()));
        points->setText(PreferencesView::tr("%1 pt").arg(qint64(settings.fontSize())));
    });
    // A slider reports values while it is dragged, so the setting changes during the drag and not
    // just on release.
    QObject::connect(slider, &QSlider::valueChanged, &settings, [&settings](int size) { settings.setFontSize(size); });
    return holder;
}

} // namespace

QWidget *PreferencesView::appearanceTab()
{
    auto *form = new PreferencesForm;
    PreferencesGroup &group = form->addGroup();
    group.addRow(tr("Appearance:"), appearanceSegments(m_settings));
    group.addRow(tr("Light theme:"), picker(m_settings, QStringLiteral("lightThemeID"), themeChoices(Theme::lightThemes()),
                                           &AppSettings::lightThemeID, &AppSettings::setLightThemeID,
                                           &AppSettings::lightThemeIDChanged));
    group.addRow(tr("Dark theme:"), picker(m_settings, QStringLiteral("darkThemeID"), themeChoices(Theme::darkThemes()),
                                          &AppSettings::darkThemeID, &AppSettings::setDarkThemeID,
                                          &AppSettings::darkThemeIDChanged));
    QList<std::pair<QString, QString>> fonts;
    for (const QString &family : monospacedFonts())
        fonts.append({family, family});
    // Title and value are the same here, since the setting stores the family by its name.
    QComboBox *font = picker(m_settings, QStringLiteral("fontName"), fonts, &AppSettings::fontName,
                             &AppSettings::setFontName, &AppSettings::fontNameChanged);
    // A stored family that is not offered shows no choice; its name says which it is.
    follow(m_settings, &AppSettings::fontNameChanged, font, [this, font] {
        const bool installed = QFontDatabase::families().contains(m_settings.fontName());
        // The placeholder is visible only while no choice is selected, so it can be set for
        // offered families too without being seen.
        font->setPlaceholderText((installed ? tr("%1 (not offered)") : tr("%1 (not installed)")).arg(m_settings.fontName()));
    });
    group.addRow(tr("Font:"), font);
    group.addRow(tr("Size:"), fontSize(m_settings));
    return form;
}
