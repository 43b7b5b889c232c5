#pragma once

#include "Core/Settings/AppSettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QObject>
#include <QSignalBlocker>
#include <QString>
#include <QVariant>

#include <functional>

// Ties the controls of the preferences to the store both ways: a change the user makes is
// written to the setting at once; a change of the setting from anywhere (a menu, zooming,
// another control) is shown, with the control's own signals blocked, so that showing a value
// never writes it back.
namespace PreferencesBinding {

// Calls `show` now and after every change of the setting whose signal is `changed`, for as
// long as `control` exists.
template <typename Signal, typename Show>
void follow(AppSettings &settings, Signal changed, QObject *control, Show show)
{
    show();
    QObject::connect(&settings, changed, control, [show] { show(); });
}

// A checkbox bound to a Boolean setting; named after the setting's key.
template <typename Signal>
QCheckBox *toggle(AppSettings &settings, const QString &key, const QString &label, bool (AppSettings::*get)() const,
                  void (AppSettings::*set)(bool), Signal changed)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(key);
    follow(settings, changed, box, [&settings, box, get] {
        const QSignalBlocker quiet(box);
        box->setChecked((settings.*get)());
    });
    QObject::connect(box, &QAbstractButton::toggled, &settings, [&settings, set](bool on) { (settings.*set)(on); });
    return box;
}

// A Boolean setting as a checkbox shows it: its key, its label and its accessors.
struct BooleanSetting {
    const char *key;
    const char *label;
    bool (AppSettings::*get)() const;
    void (AppSettings::*set)(bool);
    void (AppSettings::*changed)(bool);
};

// The checkbox of `setting`, with its label translated in `context`.
inline QCheckBox *toggle(AppSettings &settings, const BooleanSetting &setting, const char *context)
{
    return toggle(settings, QString::fromLatin1(setting.key), QCoreApplication::translate(context, setting.label),
                  setting.get, setting.set, setting.changed);
}

// Buttons of which one is down, each standing for a case of an enumerated setting by the
// group's id of it.
template <typename Value, typename Signal>
void exclusive(AppSettings &settings, QButtonGroup *group, Value (AppSettings::*get)() const,
               void (AppSettings::*set)(Value), Signal changed)
{
    group->setExclusive(true);
    follow(settings, changed, group, [&settings, group, get] {
        const QSignalBlocker quiet(group);
        group->button(int((settings.*get)()))->setChecked(true);
    });
    QObject::connect(group, &QButtonGroup::idToggled, &settings, [&settings, set](int id, bool on) {
        if (on)
            (settings.*set)(Value(id));
    });
}

// A pop-up of choices, each standing for a text value; a value that is no choice leaves it
// without a visible choice, and the setting keeps that value until the user picks one.
template <typename Signal>
QComboBox *picker(AppSettings &settings, const QString &key, const QList<std::pair<QString, QString>> &choices,
                  const QString &(AppSettings::*get)() const, void (AppSettings::*set)(const QString &), Signal changed)
{
    auto *box = new QComboBox;
    box->setObjectName(key);
    for (const auto &[title, value] : choices)
        box->addItem(title, value);
    follow(settings, changed, box, [&settings, box, get] {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(box->findData((settings.*get)()));
    });
    QObject::connect(box, &QComboBox::currentIndexChanged, &settings, [&settings, box, set](int index) {
        if (index >= 0)
            (settings.*set)(box->itemData(index).toString());
    });
    return box;
}

} // namespace PreferencesBinding
