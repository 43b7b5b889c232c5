/*
 * Shows the controller's current error as a tinted strip with a retry and a close button. It keeps
 * no error of its own: the buttons act on the controller, and refresh() reads the outcome back
 * from it.
 */
#include "Views/Vault/VaultErrorBanner.h"

#include "Core/Vault/VaultController.h"
#include "Platform/Icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

const QColor bannerOrange(255, 149, 0);
constexpr qreal bannerOpacity = 0.12;

// Mixes channel by channel into an opaque colour: opacity 0 gives `base`, 1 gives `over`. White
// under the banner's orange at 0.12 keeps red at 255 and takes green from 255 to about 242.
QColor blendedColour(const QColor &base, const QColor &over, qreal opacity)
{
    return QColor::fromRgbF(float(base.redF() + (over.redF() - base.redF()) * opacity),
                            float(base.greenF() + (over.greenF() - base.greenF()) * opacity),
                            float(base.blueF() + (over.blueF() - base.blueF()) * opacity));
}

} // namespace

VaultErrorBanner::VaultErrorBanner(VaultController &vault, QWidget *parent)
    : QFrame(parent), m_vault(vault), m_message(new QLabel(this)), m_retry(new QPushButton(tr("Retry Save"), this))
{
    setObjectName(QStringLiteral("vaultErrorBanner"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, blendedColour(colours.color(QPalette::Window), bannerOrange, bannerOpacity));
    setPalette(colours);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    m_message->setObjectName(QStringLiteral("vaultErrorMessage"));
    // Markup characters in an error text are shown as they are, not interpreted.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_message, 1);
    m_retry->setObjectName(QStringLiteral("vaultRetrySaveButton"));
    row->addWidget(m_retry);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("vaultErrorCloseButton"));
    close->setIcon(Icons::icon(QStringLiteral("xmark")));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close"));
    row->addWidget(close);
    // Its result shows as the next message.
    connect(m_retry, &QPushButton::clicked, this, [this] { static_cast<void>(m_vault.flush()); });
    // Clears the error only; the strip disappears when refresh() next runs.
    connect(close, &QToolButton::clicked, this, [this] { m_vault.setError(std::nullopt); });
    refresh();
}

void VaultErrorBanner::refresh()
{
    setVisible(m_vault.error().has_value());
    m_message->setText(m_vault.errorText());
    // With nothing unsaved there is nothing to retry, so just the message and the close button
    // remain.
    m_retry->setVisible(m_vault.isDirty());
}
