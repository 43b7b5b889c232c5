/*
 * Builds one row of the plug-in list and reports what the user does with it. The constructor
 * copies the bundle and sets the switch beside a column of the title line, the summary, the status
 * line and a label for each capability the manifest asks for. After that the row changes only its
 * selection tint: mouse presses and Tab focus emit chosen(), the switch emits switched(), and the
 * owner acts on both. New facts about the plug-in need a new row.
 */
#include "Views/Plugins/PluginManagerRow.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Views/ColourWithAlpha.h"
#include "Views/PlainText.h"
#include "Views/Plugins/PluginCapabilityText.h"
#include "Views/Plugins/PluginSheetText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace PluginSheetText;

namespace {

QLabel *badge(const QString &text)
{
    QLabel *made = label(text, Size::caption2, Tone::secondary);
    made->setObjectName(QStringLiteral("builtInBadge"));
    made->setContentsMargins(5, 1, 5, 1);
    const QColor fill = withAlpha(colour(made->palette(), Tone::secondary), 0.18);
    // HexArgb writes the alpha into the style sheet's colour; name() by default leaves it out,
    // which would paint a solid badge.
    made->setStyleSheet(QStringLiteral("QLabel#builtInBadge { background: %1; border-radius: 7px; }").arg(fill.name(QColor::HexArgb)));
    return made;
}

QLabel *website(const QUrl &homepage)
{
    // Both values go in through one arg() call. With two calls, an encoded address holding "%2F"
    // would have its "%2" taken for the second marker. HTML escaping keeps an ampersand in the
    // address from being read as an entity.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(homepage.toString(QUrl::FullyEncoded).toHtmlEscaped(), PluginManagerRow::tr("Website")));
    link->setObjectName(QStringLiteral("website"));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setFont(textFont(link->font(), Size::caption2));
    link->setToolTip(PlainText::toolTip(homepage.toString()));
    return link;
}

} // namespace

PluginManagerRow::PluginManagerRow(const PluginBundle &bundle, const PluginManager &plugins, bool enabled, QWidget *parent)
    : QFrame(parent), m_bundle(bundle), m_toggle(new QCheckBox)
{
    // PluginManagerSheet::row() finds the row by this name, so both must build it the same way.
    setObjectName(QStringLiteral("row:") + bundle.id());
    // setSelected() shows its tint through the Window colour, which a child widget like this
    // paints when auto-fill is on.
    setAutoFillBackground(true);
    setSelected(false);
    const PluginManifest &manifest = bundle.manifest;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(10);
    m_toggle->setObjectName(QStringLiteral("switch"));
    // Set before toggled is connected: otherwise drawing an enabled plug-in would emit switched()
    // as if the user had done it.
    m_toggle->setChecked(enabled);
    m_toggle->setAccessibleName(tr("Switch %1 on or off").arg(oneLine(manifest.name)));
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) { emit switched(m_bundle.id(), on); });
    m_toggle->installEventFilter(this);
    row->addWidget(m_toggle, 0, Qt::AlignTop);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(titleLine());
    if (manifest.summary && !manifest.summary->isEmpty()) {
        QLabel *summary = wrapping(*manifest.summary, Size::caption, Tone::secondary);
        summary->setObjectName(QStringLiteral("description"));
        lines->addWidget(summary);
    }
    QLabel *statusLine = wrapping(status(plugins, bundle, enabled), Size::caption2, Tone::tertiary);
    statusLine->setObjectName(QStringLiteral("status"));
    lines->addWidget(statusLine);
    const PluginPreferences *preferences = plugins.preferences();
    for (const auto capability : PluginPreferences::capabilities) {
        if (!PluginCapabilityText::asks(manifest, capability))
            continue;
        // Without preferences nothing counts as granted; the capability is still listed, in the
        // secondary tone.
        const bool granted = preferences && preferences->allows(capability, bundle);
        const auto text = PluginCapabilityText::rowLabel(manifest, capability, granted);
        QWidget *capabilityLabel = symbolLabel(text.symbol, oneLine(text.text), Size::caption2,
                                               granted ? Tone::orange : Tone::secondary);
        capabilityLabel->setObjectName(QStringLiteral("capability"));
        lines->addWidget(capabilityLabel);
    }
    row->addLayout(lines, 1);
}

QWidget *PluginManagerRow::titleLine()
{
    const PluginManifest &manifest = m_bundle.manifest;
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *name = label(oneLine(manifest.name), Size::body, Tone::primary, true);
    name->setObjectName(QStringLiteral("name"));
    name->setToolTip(PlainText::toolTip(oneLine(manifest.name, 2000)));
    // A long name gives way to the version and the badge rather than widening the sheet.
    name->setMinimumWidth(std::min(name->sizeHint().width(), 40));
    layout->addWidget(name);
    QLabel *version = label(oneLine(manifest.version, 60), Size::caption, Tone::secondary);
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(version);
    if (m_bundle.isBuiltIn)
        layout->addWidget(badge(tr("Built in")));
    if (manifest.homepage)
        layout->addWidget(website(*manifest.homepage));
    layout->addStretch();
    return line;
}

// "Disabled" wins before the runtime is looked up. A plug-in without a runtime and one whose
// runtime has no commands read the same. Two commands titled "Sort" and "Trim" give "Sort · Trim".
QString PluginManagerRow::status(const PluginManager &plugins, const PluginBundle &bundle, bool enabled)
{
    if (!enabled)
        return tr("Disabled");
    QStringList titles;
    if (const PluginRuntime *runtime = plugins.runtime(bundle.id()))
        for (const PluginRuntime::Command &command : runtime->commands())
            titles.append(oneLine(command.title));
    return titles.isEmpty() ? tr("Registers no commands") : titles.join(QStringLiteral(" · "));
}

void PluginManagerRow::setSelected(bool selected)
{
    m_selected = selected;
    QPalette shown = palette();
    // Deselecting sets a transparent colour, which clears the tint of an earlier call.
    shown.setColor(QPalette::Window, selected ? withAlpha(shown.color(QPalette::Highlight), 0.3) : QColor(Qt::transparent));
    setPalette(shown);
}

bool PluginManagerRow::eventFilter(QObject *watched, QEvent *event)
{
    // Tabbing to a plug-in's switch selects it, as a click on its row does.
    if (watched == m_toggle && event->type() == QEvent::FocusIn) {
        // Other reasons are ignored on purpose: the sheet focuses a switch with OtherFocusReason
        // after a rebuild or on opening, and that must not change the selection.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            emit chosen(m_bundle.id());
    }
    return QFrame::eventFilter(watched, event);
}

void PluginManagerRow::mousePressEvent(QMouseEvent *event)
{
    // The right button counts too, so a context menu opens on the plug-in that has just been
    // chosen.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        emit chosen(m_bundle.id());
    QFrame::mousePressEvent(event);
}
