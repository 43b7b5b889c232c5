/*
 * Shows the model proxy's settings and its live state. The switch and the two path fields are
 * bound to AppSettings in both directions: edits are stored there, and changes to the store come
 * back through its signals. The status line runs one way, from the supervisor's state to text and
 * colour, and nothing here starts or stops the proxy. The settings and the supervisor are held by
 * reference and so must outlive this widget.
 */
#include "Views/Preferences/ModelProxyPreferences.h"

#include "Core/Proxy/ModelProxyStatus.h"
#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Views/Preferences/PreferencesBinding.h"
#include "Views/Preferences/PreferencesGroup.h"
#include "Views/Preferences/PreferencesNote.h"

#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ModelProxyPreferences::ModelProxyPreferences(AppSettings &settings, ProxySupervisor &proxy, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_proxy(proxy), m_status(new QLabel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(PreferencesBinding::toggle(settings, QStringLiteral("proxyFollowsTerminals"),
                                                 tr("Run CLIProxyAPI while a terminal is open"),
                                                 &AppSettings::proxyFollowsTerminals,
                                                 &AppSettings::setProxyFollowsTerminals,
                                                 &AppSettings::proxyFollowsTerminalsChanged));
    column->addWidget(PreferencesGroup::footnote(
        tr("Starts the proxy with the first terminal in any window and stops it a few seconds after the last one "
           "closes, or when Halvenor quits. A proxy that is already running is used as it is and never stopped.")));

    // Worked out once, so the placeholders stay as they were when the page was made.
    const ProxyConfiguration defaults = detected();
    auto *fields = new QFormLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow(tr("Proxy"), pathField(QStringLiteral("proxyExecutablePath"), defaults.executable.toLocalFile(),
                                          &AppSettings::proxyExecutablePath, &AppSettings::setProxyExecutablePath,
                                          &AppSettings::proxyExecutablePathChanged));
    fields->addRow(tr("Config"), pathField(QStringLiteral("proxyConfigPath"), defaults.config.toLocalFile(),
                                           &AppSettings::proxyConfigPath, &AppSettings::setProxyConfigPath,
                                           &AppSettings::proxyConfigPathChanged));
    m_status->setObjectName(QStringLiteral("proxyStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    fields->addRow(tr("Status"), m_status);
    column->addLayout(fields);

    connect(&m_proxy, &ProxySupervisor::stateChanged, this, &ModelProxyPreferences::showState);
    // The signal reports later changes only, so the present state has to be shown by hand.
    showState();
}

// Resolves with both paths left blank and the home folder as base, so the result does not depend
// on what the settings hold.
ProxyConfiguration ModelProxyPreferences::detected()
{
    return ProxyConfiguration::resolved(QString(), QString(), QUrl::fromLocalFile(QDir::homePath()));
}

// Makes a line edit bound to one path setting. The getter, setter and change signal come as member
// pointers, so both paths share this code, and `key` becomes the field's object name.
QLineEdit *ModelProxyPreferences::pathField(const QString &key, const QString &placeholder,
                                            const QString &(AppSettings::*get)() const,
                                            void (AppSettings::*set)(const QString &),
                                            void (AppSettings::*changed)(const QString &))
{
    auto *field = new QLineEdit;
    field->setObjectName(key);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    PreferencesBinding::follow(m_settings, changed, field, [this, field, get] {
        const QSignalBlocker quiet(field);
        // Setting the same text again would still move the cursor to the end and drop the undo
        // history, so an equal value is left alone. This matters when the change being followed
        // came from this very field.
        if (field->text() != (m_settings.*get)())
            field->setText((m_settings.*get)());
    });
    // Only a finished entry is stored: the store asks no one to reconsider a path, but a
    // terminal opened meanwhile would start whatever half a path names.
    connect(field, &QLineEdit::editingFinished, &m_settings, [this, field, get, set] {
        // The signal editingFinished also comes when the field loses focus with nothing changed,
        // and the comparison keeps that from writing to the settings.
        if (field->text() != (m_settings.*get)())
            (m_settings.*set)(field->text());
    });
    return field;
}

void ModelProxyPreferences::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The status colour is mixed from the palette and then fixed on the label, so a change of
    // appearance needs it mixed again. showState sets the label's palette, not this widget's, so
    // it does not lead back here.
    if (event->type() == QEvent::PaletteChange)
        showState();
}

void ModelProxyPreferences::showState()
{
    // Read once, so that the text and the colour describe the same state.
    const ProxySupervisor::State state = m_proxy.state();
    m_status->setText(ModelProxyStatus::describe(state));
    const bool failed = state.kind() == ProxySupervisor::State::Kind::failed;
    QPalette colours = m_status->palette();
    // Mixed from this widget's palette rather than the label's, whose text colour an earlier call
    // has already replaced; mixing from that would shift the colour further with each state shown.
    colours.setColor(QPalette::WindowText, failed ? QColor(0xE0, 0x7A, 0x10)
                                                  : PreferencesNote::mixed(palette(), 0.68));
    m_status->setPalette(colours);
}
