/*
 * Stacks the header, the banner and the screens in a column and keeps them in step with the
 * controller. A change reported by VaultChanges::watch() requests a refresh through m_refresh;
 * refresh() then updates every child, shown or not, picks the screen with screenFor() and moves
 * the keyboard if the picture has changed enough. The m_shown fields remember the last refresh for
 * that comparison.
 */
#include "Views/Vault/VaultView.h"

#include "Core/Vault/VaultController.h"
#include "Views/Vault/VaultChanges.h"
#include "Views/Vault/VaultErrorBanner.h"
#include "Views/Vault/VaultHeader.h"
#include "Views/Vault/VaultLook.h"
#include "Views/Vault/VaultNotesScreen.h"
#include "Views/Vault/VaultPasswordForm.h"
#include "Views/Vault/VaultRecoveryScreen.h"
#include "Views/Vault/VaultUnlockScreen.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>

VaultView::VaultView(VaultController &vault, QObject *commandTarget, QWidget *parent)
    : QWidget(parent),
      m_vault(vault),
      m_header(new VaultHeader(vault, this)),
      m_banner(new VaultErrorBanner(vault, this)),
      m_screens(new QStackedWidget(this)),
      m_unlock(new VaultUnlockScreen(vault, m_screens)),
      m_form(new VaultPasswordForm(vault, m_screens)),
      m_recovery(new VaultRecoveryScreen(vault, m_screens)),
      m_notes(new VaultNotesScreen(vault, commandTarget, m_screens)),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("vaultView"));
    // The order has to match the Screen enum, whose values are cast to stack indexes: passwordForm
    // is 0, recovery 1, notes 2 and unlock 3.
    for (QWidget *screen : {static_cast<QWidget *>(m_form), static_cast<QWidget *>(m_recovery),
                            static_cast<QWidget *>(m_notes), static_cast<QWidget *>(m_unlock)})
        m_screens->addWidget(screen);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_header);
    column->addWidget(VaultLook::divider(Qt::Horizontal, this));
    column->addWidget(m_banner);
    column->addWidget(m_screens, 1);
    VaultChanges::watch(vault, this, [this] { m_refresh.request(); });
    // Set ahead of the first refresh() so that the starting screen does not count as a move. A
    // vault already loaded still does, because m_shownLoaded starts false.
    m_shown = screenFor(vault);
    m_screens->setCurrentIndex(int(m_shown));
    refresh();
}

// The order of the tests decides: a password change in an unlocked vault shows the form, not the
// notes, and a recovery key on display comes before the notes.
VaultView::Screen VaultView::screenFor(const VaultController &vault)
{
    if (vault.isCreating() || vault.isChangingPassword())
        return Screen::passwordForm;
    if (vault.isUnlocked())
        return vault.recoveryDisplay() ? Screen::recovery : Screen::notes;
    return Screen::unlock;
}

void VaultView::refresh()
{
    m_header->refresh();
    m_banner->refresh();
    m_unlock->refresh();
    m_form->refresh();
    m_recovery->refresh();
    m_notes->refresh();
    const Screen screen = screenFor(m_vault);
    // The keyboard moves with a new screen, a vault opened, and the end of work that had
    // disabled the screen's fields.
    const bool moved = screen != m_shown || m_vault.isLoaded() != m_shownLoaded || (m_shownBusy && !m_vault.isBusy());
    // Stored after the comparison above and before placeFocus(), which reads m_shown. The page is
    // also switched first, so the keyboard goes to a field on the page now showing.
    m_shown = screen;
    m_shownLoaded = m_vault.isLoaded();
    m_shownBusy = m_vault.isBusy();
    m_screens->setCurrentIndex(int(screen));
    if (moved)
        placeFocus();
}

void VaultView::placeFocus()
{
    switch (m_shown) {
    case Screen::unlock:
        // With no vault loaded the screen shows its welcome, where the field is hidden, so the
        // keyboard stays where it is.
        if (m_vault.isLoaded())
            m_unlock->field()->setFocus(Qt::OtherFocusReason);
        break;
    case Screen::passwordForm:
        m_form->passwordField()->setFocus(Qt::OtherFocusReason);
        break;
    case Screen::notes:
        m_notes->focusNote();
        break;
    case Screen::recovery:
        break;
    }
}
