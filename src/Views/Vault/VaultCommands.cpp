/*
 * Keeps the vault's commands in one registry and turns them into menu items. The register
 * functions describe each command by an id, a title, keys, an action and sometimes a rule on the
 * controller; registry() runs them once, on first use. After that, menus are built from ids alone,
 * by fill() for a menu handed to it or by the constructor for the menu bar. The bar's items are
 * also remembered with their commands, so that refresh() can ask the rules again when the
 * controller announces a change or a menu is about to open.
 */
#include "Views/Vault/VaultCommands.h"

#include "Core/Vault/VaultController.h"
#include "Platform/CommandRegistry.h"
#include "Views/Vault/VaultChanges.h"
#include "Views/Vault/VaultWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

namespace {

// Gives the free functions here a tr() in the same translation context as the class.
struct VaultCommandText {
    Q_DECLARE_TR_FUNCTIONS(VaultCommands)
};

using VaultRule = std::function<bool(const VaultController &)>;

// The title is translated here, while the registry is being filled, so a translator has to be
// installed before the first call of registry() to have an effect on it.
Command vaultCommand(const char *id, const char *title, QList<QKeySequence> keys, std::function<void(VaultWindow &)> perform,
                VaultRule isEnabled = {})
{
    std::function<bool(const VaultWindow &)> rule;
    // An empty rule has to stay empty: wrapped in the lambda it would look like a real one and
    // throw std::bad_function_call when asked.
    if (isEnabled)
        rule = [isEnabled = std::move(isEnabled)](const VaultWindow &window) { return isEnabled(window.vault()); };
    return Command::on<VaultWindow>(QString::fromLatin1(id), VaultCommandText::tr(title), std::move(keys), std::move(perform),
                                    std::move(rule));
}

// For controller methods that take nothing and return nothing; the vault is fetched from the
// window when the command runs. A call with arguments or a result, such as flush(), goes through
// vaultCommand() with a lambda instead.
Command vaultOperation(const char *id, const char *title, QList<QKeySequence> keys, void (VaultController::*operation)(),
                VaultRule isEnabled = {})
{
    return vaultCommand(id, title, std::move(keys), [operation](VaultWindow &window) { (window.vault().*operation)(); },
                   std::move(isEnabled));
}

bool vaultNotBusy(const VaultController &vault)
{
    return !vault.isBusy();
}

void registerVaultFileCommands(CommandRegistry &registry)
{
    registry.add(vaultOperation("vault.newDocument", "&New Vault Document", {QKeySequence(Qt::CTRL | Qt::Key_N)},
                         &VaultController::addNote,
                         [](const VaultController &vault) { return vault.isUnlocked() && !vault.isBusy(); }));
    registry.add(vaultOperation("vault.open", "&Open Vault…", {QKeySequence(Qt::CTRL | Qt::Key_O)}, &VaultController::openPanel, vaultNotBusy));
    registry.add(vaultOperation("vault.create", "&Create Vault…", {}, &VaultController::beginCreate, vaultNotBusy));
    registry.add(vaultCommand("vault.newEditorWindow", "New Editor &Window", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                         [](VaultWindow &window) { window.openEditorWindow(); }));
    registry.add(vaultCommand("vault.save", "&Save Vault", {QKeySequence(Qt::CTRL | Qt::Key_S)},
                         [](VaultWindow &window) { static_cast<void>(window.vault().flush()); },
                         [](const VaultController &vault) { return vault.isDirty(); }));
    // Needs a loaded vault but not an unlocked one, so a locked vault can be backed up too.
    registry.add(vaultOperation("vault.backUp", "&Back Up Encrypted Vault…", {}, &VaultController::backup,
                         [](const VaultController &vault) { return vault.isLoaded() && !vault.isBusy(); }));
    // Does not ask whether the vault is busy, unlike its neighbours: locking stays available
    // during an operation.
    registry.add(vaultOperation("vault.lock", "&Lock Vault", {}, &VaultController::lock,
                         [](const VaultController &vault) { return vault.isUnlocked(); }));
    registry.add(vaultCommand("vault.close", "Clos&e", {QKeySequence(Qt::CTRL | Qt::Key_W)}, [](VaultWindow &window) { window.close(); }));
    // Nothing in the vault is printed.
    registry.add(vaultCommand("vault.print", "&Print…", {QKeySequence(Qt::CTRL | Qt::Key_P)}, [](VaultWindow &) {},
                         [](const VaultController &) { return false; }));
}

void registerVaultNotesCommands(CommandRegistry &registry)
{
    registry.add(vaultOperation("vault.importText", "&Import Text File…", {}, &VaultController::importText));
    registry.add(vaultOperation("vault.exportText", "&Export Unencrypted Copy…", {}, &VaultController::exportText,
                         [](const VaultController &vault) { return vault.selection().has_value(); }));
    registry.add(vaultOperation("vault.enableComputerUnlock", "Enable System &Authentication…", {}, &VaultController::enableMacUnlock));
    registry.add(vaultOperation("vault.disableComputerUnlock", "Disable Computer &Unlock", {}, &VaultController::disableMacUnlock));
    // Both texts are emptied before the mode is switched on, so that whatever reacts to the switch
    // finds no earlier entry in them.
    registry.add(vaultCommand("vault.changePassword", "Change Vault &Password…", {}, [](VaultWindow &window) {
        VaultController &vault = window.vault();
        vault.setCredential(QString());
        vault.setConfirmation(QString());
        vault.setChangingPassword(true);
    }));
    // Creating and replacing run the same operation; the two commands differ only in id and title.
    registry.add(vaultOperation("vault.createRecoveryKey", "&Create Recovery Key…", {}, &VaultController::recovery));
    registry.add(vaultOperation("vault.replaceRecoveryKey", "&Replace Recovery Key…", {}, &VaultController::recovery));
    registry.add(vaultOperation("vault.deleteVault", "&Delete This Vault…", {}, &VaultController::deleteVault));
}

// The standard text items act on the field or the note that has the keyboard in the window.
Command vaultEditCommand(const char *id, const char *title, QKeySequence::StandardKey key, const char *slot)
{
    return vaultCommand(id, title, {QKeySequence(key)}, [slot](VaultWindow &window) {
        // The two editor classes share no base that declares these slots, so the slot is called by
        // name. With no focus, or focus on another kind of widget, the casts give null and nothing
        // happens.
        if (QWidget *focus = window.focusWidget(); qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
            QMetaObject::invokeMethod(focus, slot);
    });
}

void registerVaultEditCommands(CommandRegistry &registry)
{
    registry.add(vaultEditCommand("vault.undo", "&Undo", QKeySequence::Undo, "undo"));
    registry.add(vaultEditCommand("vault.redo", "&Redo", QKeySequence::Redo, "redo"));
    registry.add(vaultEditCommand("vault.cut", "Cu&t", QKeySequence::Cut, "cut"));
    registry.add(vaultEditCommand("vault.copy", "&Copy", QKeySequence::Copy, "copy"));
    registry.add(vaultEditCommand("vault.paste", "&Paste", QKeySequence::Paste, "paste"));
    registry.add(vaultEditCommand("vault.selectAll", "Select &All", QKeySequence::SelectAll, "selectAll"));
}

} // namespace

const CommandRegistry &VaultCommands::registry()
{
    // Made in place: the registry's lookups point into its own storage.
    static CommandRegistry commands;
    // The initialiser of a static local runs once, even with several threads calling, so no id is
    // registered a second time by later calls.
    static const bool registered = [] {
        registerVaultFileCommands(commands);
        registerVaultNotesCommands(commands);
        registerVaultEditCommands(commands);
        return true;
    }();
    static_cast<void>(registered);
    return commands;
}

void VaultCommands::fill(QMenu &menu, QObject *target, const QStringList &ids)
{
    for (const QString &id : ids) {
        // An id for which no action is created is left out without a gap; the ids "vault.cut", "",
        // "vault.copy" give two items with a line between them.
        if (id.isEmpty())
            menu.addSeparator();
        else if (QAction *action = registry().createAction(id, target, &menu))
            menu.addAction(action);
    }
}

// The bar is the parent, so this object and its connections go when the bar does; the window is
// held by reference and must outlive it.
VaultCommands::VaultCommands(VaultWindow &window, QMenuBar &bar) : QObject(&bar), m_window(window)
{
    QMenu *file = bar.addMenu(VaultCommandText::tr("&File"));
    for (const char *id : {"vault.newDocument", "vault.open", "vault.create", "", "vault.newEditorWindow", "", "vault.save",
                           "vault.backUp", "vault.lock", "", "vault.close", "", "vault.print"}) {
        if (*id == '\0')
            file->addSeparator();
        else
            addItem(*file, QString::fromLatin1(id));
    }
    QMenu *edit = bar.addMenu(VaultCommandText::tr("&Edit"));
    for (const char *id : {"vault.undo", "vault.redo", "", "vault.cut", "vault.copy", "vault.paste", "vault.selectAll"}) {
        if (*id == '\0')
            edit->addSeparator();
        else
            addItem(*edit, QString::fromLatin1(id));
    }
    // Asked again on opening as well as on vault changes: the keys work with the menus closed, so
    // the enabled states cannot wait for a menu to open.
    for (QMenu *menu : {file, edit})
        connect(menu, &QMenu::aboutToShow, this, &VaultCommands::refresh);
    VaultChanges::watch(window.vault(), this, [this] { refresh(); });
    // The signals tell only of later changes, so the first state is set here.
    refresh();
}

// Expects the id of a registered command. The command pointer kept beside the action points into
// the static registry and stays valid as the registry is not changed after it is filled.
QAction *VaultCommands::addItem(QMenu &menu, const QString &id)
{
    QAction *action = registry().createAction(id, &m_window, &menu);
    menu.addAction(action);
    m_items.append({action, registry().find(id)});
    return action;
}

void VaultCommands::refresh()
{
    // A deleted action leaves its guarded pointer null and is skipped.
    for (const auto &[action, item] : std::as_const(m_items))
        if (action)
            action->setEnabled(item->isEnabled(&m_window));
}
