/*
 * Builds the panel from the bundle's manifest: consent switches made once, then a container of
 * credential rows that is emptied and refilled after a save or clear reaches the store. A flipped
 * switch is written to the preferences, and their change signal leads back to showConsents, so the
 * switches show what is stored rather than keep a state of their own. The field map, keyed by
 * credential name, ties the rows together: a rebuild carries typed text across through it, save
 * reads from it, and wiping goes through it. The manager is held weakly and asked again at each
 * use, so the panel can outlive it with its switches disabled.
 */
#include "Views/Plugins/PluginPermissionsView.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginSecretStoring.h"
#include "Views/Plugins/PluginCapabilityText.h"
#include "Views/Plugins/PluginSheetText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using namespace PluginSheetText;
using Capability = PluginPreferences::Capability;

PluginPermissionsView::PluginPermissionsView(PluginBundle bundle, PluginManager &plugins, QWidget *parent)
    : QFrame(parent), m_bundle(std::move(bundle)), m_plugins(&plugins)
{
    setObjectName(QStringLiteral("pluginPermissions"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(label(tr("Permissions"), Size::subheadline, Tone::primary, true));
    addConsentBlocks(*layout);
    // The container and its layout must exist before rebuildSecretRows, which uses both without
    // checking them.
    m_secretRows = new QWidget;
    auto *rows = new QVBoxLayout(m_secretRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    layout->addWidget(m_secretRows);
    rebuildSecretRows();
    // Without preferences the switches follow the manager's signal alone, and showConsents leaves
    // them off and disabled.
    if (PluginPreferences *preferences = plugins.preferences())
        connect(preferences, &PluginPreferences::changed, this, &PluginPermissionsView::showConsents);
    connect(&plugins, &PluginManager::changed, this, &PluginPermissionsView::showConsents);
}

PluginPermissionsView::~PluginPermissionsView()
{
    // The child fields are still alive here, since QWidget deletes its children in its own
    // destructor, which runs after this body.
    wipeFields();
}

// Adds a switch, subtitle and explanation for the capabilities the manifest asks for, in the order
// of PluginPreferences::capabilities. The others get no entry in m_switches, so showConsents and
// focusOrder pass over them.
void PluginPermissionsView::addConsentBlocks(QVBoxLayout &layout)
{
    for (const Capability capability : PluginPreferences::capabilities) {
        if (!PluginCapabilityText::asks(m_bundle.manifest, capability))
            continue;
        const PluginCapabilityText::Consent text = PluginCapabilityText::consent(m_bundle.manifest, capability);
        auto *block = new QWidget;
        auto *lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        auto *toggle = new QCheckBox(oneLine(text.title));
        toggle->setFont(textFont(toggle->font(), Size::callout));
        toggle->setObjectName(QStringLiteral("consent"));
        lines->addWidget(toggle);
        QLabel *subtitle = wrapping(text.subtitle, Size::caption2, Tone::secondary);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        // Indents the subtitle to sit under the switch's text rather than its box: an indicator 16
        // pixels wide gives a margin of 22.
        subtitle->setContentsMargins(toggle->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6, 0, 0, 0);
        lines->addWidget(subtitle);
        layout.addWidget(block);
        QLabel *explanation = wrapping(text.explanation, Size::caption2, Tone::tertiary);
        explanation->setObjectName(QStringLiteral("explanation"));
        layout.addWidget(explanation);
        m_switches.append({capability, toggle});
        // The signal toggled also fires on setChecked from code, which is why showConsents has to
        // block it.
        connect(toggle, &QCheckBox::toggled, this, [this, capability](bool on) {
            if (m_plugins && m_plugins->preferences())
                m_plugins->preferences()->setAllows(capability, on, m_bundle);
        });
    }
    showConsents();
}

void PluginPermissionsView::showConsents()
{
    PluginPreferences *preferences = m_plugins ? m_plugins->preferences() : nullptr;
    for (const auto &[capability, toggle] : std::as_const(m_switches)) {
        // Unblocked, setChecked would send the value just read back to the preferences as if the
        // user had chosen it.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(preferences && preferences->allows(capability, m_bundle));
        toggle->setEnabled(preferences != nullptr);
    }
}

// Runs in a fixed order: copy the typed text, wipe and drop the old fields, remove the old rows,
// then build new ones. An `emptied` without a value equals no key, so all typed text is kept. With
// fields "a" and "b" and `emptied` set to "a", the text of "b" comes back and "a" starts blank.
void PluginPermissionsView::rebuildSecretRows(const std::optional<QString> &emptied)
{
    QHash<QString, QString> typed;
    for (auto field = m_fields.cbegin(); field != m_fields.cend(); ++field)
        if (field.value() && field.key() != emptied)
            typed.insert(field.key(), field.value()->text());
    // This has to follow the copying above, as it blanks the same fields. The old fields live on
    // until their deferred deletion and would hold the keys until then.
    wipeFields();
    m_fields.clear();
    QLayout *rows = m_secretRows->layout();
    // The old rows go on a later turn: the button that asked for this is one of them.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Hidden at once, because the old row stays a child of the container until it is
            // deleted and would otherwise show among the new ones.
            old->hide();
            old->deleteLater();
        }
        // An item from takeAt belongs to the caller, and deleting it leaves its widget alone.
        delete item;
    }
    for (const PluginSecret &secret : m_bundle.manifest.secrets)
        rows->addWidget(secretRow(secret, typed.value(secret.name)));
    // The keyboard stays on the credential just saved or cleared, whose buttons are gone.
    if (emptied)
        if (const QPointer<QLineEdit> field = m_fields.value(*emptied))
            field->setFocus(Qt::OtherFocusReason);
    // Emitted last, when m_fields holds the new fields, so a listener can call focusOrder straight
    // away.
    emit rowsRebuilt();
}

QList<QWidget *> PluginPermissionsView::focusOrder() const
{
    QList<QWidget *> order;
    for (const auto &[capability, toggle] : m_switches)
        order.append(toggle);
    // Follows the manifest rather than m_fields, because a QHash has no dependable order.
    for (const PluginSecret &secret : m_bundle.manifest.secrets)
        if (const QPointer<QLineEdit> field = m_fields.value(secret.name)) {
            order.append(field);
            // The field's parent is the row widget, even though the field sits in a nested layout,
            // so the buttons can be found there by the object names secretRow gave them.
            if (QWidget *row = field->parentWidget()) {
                order.append(row->findChild<QWidget *>(QStringLiteral("save")));
                order.append(row->findChild<QWidget *>(QStringLiteral("clear")));
            }
        }
    order.removeAll(nullptr);
    return order;
}

// Makes one row without a parent, which the caller's layout adopts, and registers its field in
// m_fields. The store is asked whether a key exists, not for the key itself, so a stored key shows
// as a mark and a different placeholder.
QWidget *PluginPermissionsView::secretRow(const PluginSecret &secret, const QString &typed)
{
    PluginSecretStoring *store = m_plugins ? m_plugins->secrets() : nullptr;
    const bool stored = store && store->hasValue(m_bundle.id(), secret);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("secret:") + secret.name);
    auto *lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 4, 0, 0);
    lines->setSpacing(3);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(label(oneLine(secret.label), Size::callout));
    heading->addWidget(label(QStringLiteral("→ ") + oneLine(secret.host), Size::caption2, Tone::tertiary));
    heading->addStretch();
    if (stored) {
        QWidget *mark = symbolLabel(QStringLiteral("checkmark.circle.fill"), tr("Stored"), Size::caption2, Tone::green);
        mark->setObjectName(QStringLiteral("stored"));
        heading->addWidget(mark);
    }
    lines->addLayout(heading);

    auto *entry = new QHBoxLayout;
    entry->setSpacing(6);
    auto *field = new QLineEdit(typed);
    field->setObjectName(QStringLiteral("key"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(stored ? tr("Replace…") : tr("Paste the key"));
    field->setFont(textFont(field->font(), Size::callout));
    field->installEventFilter(this);
    auto *saveButton = new QPushButton(tr("Save"));
    saveButton->setObjectName(QStringLiteral("save"));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and could then be
    // pressed by Return elsewhere in the sheet.
    saveButton->setAutoDefault(false);
    // Set by hand, because text carried over was given to the field before textChanged was
    // connected.
    saveButton->setEnabled(!typed.isEmpty());
    auto *clearButton = new QPushButton(tr("Clear"));
    clearButton->setObjectName(QStringLiteral("clear"));
    clearButton->setAutoDefault(false);
    clearButton->setEnabled(stored);
    connect(field, &QLineEdit::textChanged, saveButton, [saveButton](const QString &text) { saveButton->setEnabled(!text.isEmpty()); });
    connect(saveButton, &QPushButton::clicked, this, [this, secret] { save(secret); });
    connect(clearButton, &QPushButton::clicked, this, [this, secret] { clear(secret); });
    entry->addWidget(field, 1);
    entry->addWidget(saveButton);
    entry->addWidget(clearButton);
    lines->addLayout(entry);
    m_fields.insert(secret.name, field);

    // The two-argument form of arg fills both places in one pass, so a "%2" inside the manifest's
    // header text is not replaced in turn.
    lines->addWidget(wrapping(tr("Kept in your keyring and sent as %1 to %2. The plugin never sees it.")
                                  .arg(oneLine(secret.header), oneLine(secret.host)),
                              Size::caption2, Tone::tertiary));
    if (m_failure) {
        QLabel *failure = wrapping(*m_failure, Size::caption2, Tone::red);
        failure->setObjectName(QStringLiteral("failure"));
        lines->addWidget(failure);
    }
    return row;
}

// Stores the trimmed text, so a space or line end pasted along with the key is dropped. Nothing
// happens when no text is left or there is no store.
void PluginPermissionsView::save(const PluginSecret &secret)
{
    const QPointer<QLineEdit> field = m_fields.value(secret.name);
    const QString value = field ? field->text().trimmed() : QString();
    PluginSecretStoring *store = m_plugins ? m_plugins->secrets() : nullptr;
    if (value.isEmpty() || !store)
        return;
    if (const auto saved = store->set(value, m_bundle.id(), secret); !saved) {
        // Set before the rebuild, since secretRow reads it. The rebuild gets no name here, so the
        // text that failed to save stays in its field for another try.
        m_failure = saved.error().description();
        rebuildSecretRows();
        return;
    }
    m_failure.reset();
    rebuildSecretRows(secret.name);
}

void PluginPermissionsView::clear(const PluginSecret &secret)
{
    PluginSecretStoring *store = m_plugins ? m_plugins->secrets() : nullptr;
    if (!store)
        return;
    // On success the name is passed on, so text typed in this row but not saved goes too; on
    // failure that text is kept.
    if (const auto removed = store->remove(m_bundle.id(), secret); !removed) {
        m_failure = removed.error().description();
        rebuildSecretRows();
        return;
    }
    m_failure.reset();
    rebuildSecretRows(secret.name);
}

void PluginPermissionsView::wipeFields()
{
    for (const QPointer<QLineEdit> &field : std::as_const(m_fields))
        if (field)
            field->clear();
}

bool PluginPermissionsView::eventFilter(QObject *watched, QEvent *event)
{
    // Return in a key field neither saves nor reaches the sheet's default button, which would
    // close the sheet and lose what was pasted.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        // Key_Return is the main key and Key_Enter the one on the keypad, so both are needed.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QFrame::eventFilter(watched, event);
}

void PluginPermissionsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    // Half way from the text background to the window's, so that the switches and fields,
    // which are drawn on the text background, stand out from it in either appearance.
    const QColor base = palette().color(QPalette::Base);
    const QColor window = palette().color(QPalette::Window);
    // Averages channel by channel in whole numbers: 255 and 239 give 247.
    painter.fillPath(shape, QColor((base.red() + window.red()) / 2, (base.green() + window.green()) / 2,
                                   (base.blue() + window.blue()) / 2));
}
