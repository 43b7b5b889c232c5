#pragma once

#include "Platform/NextTurn.h"

#include <QWidget>

class QStackedWidget;
class VaultController;
class VaultErrorBanner;
class VaultHeader;
class VaultNotesScreen;
class VaultPasswordForm;
class VaultRecoveryScreen;
class VaultUnlockScreen;

// The content of the vault window: the header, the message banner and one screen, all drawn
// from the controller's state, which alone decides what shows. It keeps nothing of its own but
// where the keyboard goes when the screen changes: to the field a person types into next.
class VaultView : public QWidget {
    Q_OBJECT

public:
    enum class Screen { passwordForm, recovery, notes, unlock };

    // `commandTarget`: what the notes screen's menus act on, the vault window.
    VaultView(VaultController &vault, QObject *commandTarget, QWidget *parent = nullptr);

    // The screen the controller's state calls for.
    static Screen screenFor(const VaultController &vault);
    Screen shownScreen() const { return m_shown; }
    // Shows the controller's state now rather than on the next turn.
    void refresh();

    VaultHeader *header() const { return m_header; }
    VaultErrorBanner *banner() const { return m_banner; }
    VaultUnlockScreen *unlockScreen() const { return m_unlock; }
    VaultPasswordForm *passwordForm() const { return m_form; }
    VaultRecoveryScreen *recoveryScreen() const { return m_recovery; }
    VaultNotesScreen *notesScreen() const { return m_notes; }

private:
    void placeFocus();

    VaultController &m_vault;
    VaultHeader *m_header;
    VaultErrorBanner *m_banner;
    QStackedWidget *m_screens;
    VaultUnlockScreen *m_unlock;
    VaultPasswordForm *m_form;
    VaultRecoveryScreen *m_recovery;
    VaultNotesScreen *m_notes;
    NextTurn m_refresh;
    Screen m_shown = Screen::unlock;
    bool m_shownLoaded = false;
    bool m_shownBusy = false;
};
