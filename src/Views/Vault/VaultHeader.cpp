/*
 * Lays out the lock icon, title, save state and buttons in one row and keeps them in step with the
 * controller. A click only calls the controller and changes nothing in the bar itself; what is
 * shown follows the vault when `refresh` next runs. `refresh` reads the state anew each time, but
 * redraws the lock icon only when the vault has been locked or unlocked since the last drawing.
 */
#include "Views/Vault/VaultHeader.h"

#include "Core/Vault/VaultController.h"
#include "Platform/Icons.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Vault/VaultLook.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int headerIconSize = 18;
const QColor unsavedOrange(255, 149, 0);

QPushButton *headerButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(name);
    return pushButton;
}

} // namespace

VaultHeader::VaultHeader(VaultController &vault, QWidget *parent)
    : QWidget(parent),
      m_vault(vault),
      m_icon(new QLabel(this)),
      m_saveState(new QLabel(this)),
      m_backUp(headerButton(tr("Back Up…"), QStringLiteral("vaultBackUpButton"), this)),
      m_lock(headerButton(tr("Lock"), QStringLiteral("vaultLockButton"), this))
{
    setObjectName(QStringLiteral("vaultHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    m_icon->setObjectName(QStringLiteral("vaultTitleIcon"));
    row->addWidget(m_icon);
    auto *title = new QLabel(tr("Vault"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    row->addWidget(title);
    row->addStretch(1);
    m_saveState->setObjectName(QStringLiteral("vaultSaveState"));
    m_saveState->setFont(VaultLook::caption(m_saveState->font()));
    row->addWidget(m_saveState);
    row->addWidget(m_backUp);
    QPushButton *open = headerButton(tr("Open…"), QStringLiteral("vaultOpenButton"), this);
    QPushButton *create = headerButton(tr("Create…"), QStringLiteral("vaultCreateButton"), this);
    row->addWidget(open);
    row->addWidget(create);
    row->addWidget(m_lock);
    connect(m_backUp, &QPushButton::clicked, this, [this] { m_vault.backup(); });
    connect(open, &QPushButton::clicked, this, [this] { m_vault.openPanel(); });
    connect(create, &QPushButton::clicked, this, [this] { m_vault.beginCreate(); });
    connect(m_lock, &QPushButton::clicked, this, [this] { m_vault.lock(); });
    // Set to the opposite of the real state so that the `refresh` below sees a change and draws
    // the icon. For a locked vault this gives true, which differs from false, and the closed lock
    // is drawn; left at its initial false, the icon would stay blank until the first unlock.
    m_shownUnlocked = !m_vault.isUnlocked();
    refresh();
}

void VaultHeader::refresh()
{
    // Disabling the bar disables its buttons with it, so no second request starts from here while
    // the vault is busy.
    setEnabled(!m_vault.isBusy());
    if (m_shownUnlocked != m_vault.isUnlocked()) {
        m_shownUnlocked = m_vault.isUnlocked();
        const QString symbol = m_shownUnlocked ? QStringLiteral("lock.open") : QStringLiteral("lock");
        m_icon->setPixmap(SidebarGlyph::pixmap(symbol, headerIconSize, palette().color(QPalette::WindowText), devicePixelRatioF()));
        // Which one is drawn, for whoever checks the picture's meaning rather than its pixels.
        m_icon->setProperty("symbol", symbol);
    }
    const bool loaded = m_vault.isLoaded();
    const bool dirty = m_vault.isDirty();
    m_saveState->setVisible(loaded);
    m_saveState->setText(dirty ? tr("Not saved to disk") : tr("Encrypted on disk"));
    // Starts from the bar's own palette, not the label's, so the orange does not linger once the
    // vault is saved.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, dirty ? unsavedOrange : SidebarGlyph::secondary(palette()));
    m_saveState->setPalette(colours);
    // Back Up goes with a loaded vault, Lock with an unlocked one: the controller answers these
    // separately.
    m_backUp->setVisible(loaded);
    m_lock->setVisible(m_vault.isUnlocked());
}
