#pragma once

#include "Core/Vault/VaultControllerFixture.h"
#include "Platform/CommandRegistry.h"
#include "Views/Vault/VaultCommands.h"
#include "Views/Vault/VaultNotesScreen.h"
#include "Views/Vault/VaultTextEditor.h"
#include "Views/Vault/VaultView.h"
#include "Views/Vault/VaultWindow.h"
#include "Views/Vault/VaultWindowHost.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

// The real vault window on a controller of the test's own, its panels and alerts answered by
// the test.
class VaultWindowFixture : public VaultControllerFixture {
protected:
    void TearDown() override
    {
        if (controller)
            controller->setHost(nullptr);
        host.reset();
        VaultControllerFixture::TearDown();
    }

    // The window, shown as File ▸ Vault… shows it.
    VaultWindow &window()
    {
        if (!host) {
            VaultController &vault = controller ? *controller : make();
            host = std::make_unique<VaultWindowHost>(vault, [this] { ++editorWindowsOpened; });
            vault.setHost(host.get());
            vault.show();
        }
        return *host->window();
    }
    VaultView &view() { return *window().view(); }
    VaultNotesScreen &notes() { return *view().notesScreen(); }
    // Shows what the controller holds now, as the next turn would.
    void settleView()
    {
        EventWaits::drainPostedEvents();
        view().refresh();
    }

    template <typename Widget = QWidget>
    Widget *named(const QString &name)
    {
        return window().findChild<Widget *>(name);
    }
    // Whether the widget would be seen: shown itself and in every parent up to the window.
    static bool isShown(const QWidget *widget) { return widget && widget->isVisibleTo(widget->window()); }
    bool shown(const QString &name) { return isShown(named(name)); }

    // The window's menu item titled `title` (mnemonics left out) in the menu `menu`.
    QAction *menuItem(const QString &menu, const QString &title)
    {
        for (QAction *top : window().menuBar()->actions()) {
            if (top->text().remove(u'&') != menu)
                continue;
            emit top->menu()->aboutToShow();
            for (QAction *item : top->menu()->actions())
                if (item->text().remove(u'&') == title)
                    return item;
        }
        return nullptr;
    }

    // A vault in the window, open and locked, holding `list`; its key.
    SecretBytes openLocked(const QList<VaultNote> &list)
    {
        SecretBytes key = writeVault(list, vaultPath());
        window();
        controller->load(vaultUrl());
        settleView();
        return key;
    }
    // The same, unlocked through the window as a person would: the password typed, Return.
    SecretBytes openUnlocked(const QList<VaultNote> &list)
    {
        SecretBytes key = openLocked(list);
        typeUnlock(vaultPassword);
        return key;
    }
    void typeUnlock(const QString &password)
    {
        QLineEdit *field = named<QLineEdit>(u"vaultUnlockField"_qs);
        EXPECT_TRUE(isShown(field));
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(awaitNotBusy());
        settleView();
    }

    std::unique_ptr<VaultWindowHost> host;
    int editorWindowsOpened = 0;
};
