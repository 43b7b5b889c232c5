/*
 * Shows the vault's notes as a list beside an editing pane, and turns clicks and typing into calls
 * on the controller. The controller holds the state: the widgets are filled from it by `refresh`,
 * which updates the list, then the pane, then the delete button and the delay picker.
 * `m_refreshing` marks that time, so that selection changes made by the code are not sent back as
 * the person's. The pane for a note is built by `showNote` for one id and destroyed when another
 * note, or none, is selected.
 */
#include "Views/Vault/VaultNotesScreen.h"

#include "Core/Vault/VaultController.h"
#include "Platform/Icons.h"
#include "Views/Vault/VaultCommands.h"
#include "Views/Vault/VaultLook.h"
#include "Views/Vault/VaultTextEditor.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

constexpr int notesListWidth = 210;
constexpr int idlePickerWidth = 240;
constexpr int noteIdRole = Qt::UserRole;

// Gives nullptr both for no id and for an id not in the list, so callers treat a stale selection
// like none. The result points into `notes` and holds only while that list lives unchanged.
const VaultNote *vaultNoteWithId(const QList<VaultNote> &notes, const std::optional<QUuid> &id)
{
    if (!id)
        return nullptr;
    for (const VaultNote &note : notes)
        if (note.id == *id)
            return &note;
    return nullptr;
}

} // namespace

// The three `make` methods create the widgets that `refresh` uses without checking, so they must
// all have run before it is called at the end.
VaultNotesScreen::VaultNotesScreen(VaultController &vault, QObject *commandTarget, QWidget *parent)
    : QWidget(parent), m_vault(vault), m_commandTarget(commandTarget)
{
    setObjectName(QStringLiteral("vaultNotesScreen"));
    auto *area = new QHBoxLayout;
    area->setSpacing(0);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(makeSidebar());
    area->addWidget(VaultLook::divider(Qt::Vertical, this));
    m_pane = new QStackedWidget(this);
    m_pane->addWidget(makeEmptyPane());
    area->addWidget(m_pane, 1);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(area, 1);
    column->addWidget(VaultLook::divider(Qt::Horizontal, this));
    column->addWidget(makeBottomBar());
    refresh();
}

QWidget *VaultNotesScreen::makeSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setFixedWidth(notesListWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(sidebar);
    m_list->setObjectName(QStringLiteral("vaultNotesList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Long titles are cut with an ellipsis in the fixed width of the list; this needs wrapping and
    // sideways scrolling off as well.
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 4px 8px; }"));
    connect(m_list, &QListWidget::itemSelectionChanged, this, &VaultNotesScreen::listSelectionChanged);
    column->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 8, 8, 8);
    auto *add = new QPushButton(Icons::icon(QStringLiteral("plus")), tr("New Document"), sidebar);
    add->setObjectName(QStringLiteral("vaultNewDocumentButton"));
    // Adds nothing to the list here: the new row appears when `refresh` finds the note among the
    // controller's.
    connect(add, &QPushButton::clicked, this, [this] { m_vault.addNote(); });
    buttons->addWidget(add);
    buttons->addStretch(1);
    m_trash = new QToolButton(sidebar);
    m_trash->setObjectName(QStringLiteral("vaultDeleteDocumentButton"));
    m_trash->setIcon(Icons::icon(QStringLiteral("trash")));
    m_trash->setToolTip(tr("Delete Document…"));
    connect(m_trash, &QToolButton::clicked, this, [this] { m_vault.deleteNote(); });
    buttons->addWidget(m_trash);
    column->addLayout(buttons);
    return sidebar;
}

QWidget *VaultNotesScreen::makeEmptyPane()
{
    m_emptyPane = new QWidget(this);
    m_emptyPane->setObjectName(QStringLiteral("vaultEmptyPane"));
    auto *column = new QVBoxLayout(m_emptyPane);
    column->setSpacing(12);
    column->addStretch(1);
    QLabel *empty = VaultLook::note(tr("Your documents stay inside this vault."), m_emptyPane);
    // `VaultLook::note` turns wrapping on; without it the sentence stays on one line when centred
    // at its own width.
    empty->setWordWrap(false);
    column->addWidget(empty, 0, Qt::AlignHCenter);
    m_emptyNewDocument = new QPushButton(tr("New Document"), m_emptyPane);
    m_emptyNewDocument->setObjectName(QStringLiteral("vaultEmptyNewDocumentButton"));
    connect(m_emptyNewDocument, &QPushButton::clicked, this, [this] { m_vault.addNote(); });
    column->addWidget(m_emptyNewDocument, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return m_emptyPane;
}

// `items` is called anew at each opening, not once here, so it must stay callable as long as the
// button lives. The menu is a child of the button and goes with it.
QPushButton *VaultNotesScreen::menuButton(const QString &title, const QString &name, std::function<QStringList()> items)
{
    auto *button = new QPushButton(title, this);
    button->setObjectName(name);
    auto *menu = new QMenu(button);
    // Rebuilt as it opens: its items follow the vault's state.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, items = std::move(items)] {
        menu->clear();
        VaultCommands::fill(*menu, m_commandTarget, items());
    });
    button->setMenu(menu);
    return button;
}

QWidget *VaultNotesScreen::makeBottomBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    m_documents = menuButton(tr("&Documents"), QStringLiteral("vaultDocumentsMenuButton"), [this] { return documentsItems(); });
    m_security = menuButton(tr("&Security"), QStringLiteral("vaultSecurityMenuButton"), [this] { return securityItems(); });
    row->addWidget(m_documents);
    row->addWidget(m_security);
    row->addStretch(1);
    auto *picker = new QWidget(bar);
    picker->setFixedWidth(idlePickerWidth);
    auto *pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Lock after inactivity"), picker);
    pickerRow->addWidget(label);
    m_idlePicker = new QComboBox(picker);
    m_idlePicker->setObjectName(QStringLiteral("vaultIdlePicker"));
    // The minutes travel as the item's data, apart from the translated text: choosing the second
    // entry reads 5 and passes 5 to the controller.
    m_idlePicker->addItem(tr("1 minute"), 1);
    m_idlePicker->addItem(tr("5 minutes"), 5);
    m_idlePicker->addItem(tr("15 minutes"), 15);
    label->setBuddy(m_idlePicker);
    // `activated` comes only from the person's choice, not from `setCurrentIndex`, so `refresh`
    // can move the picker without setting the delay again.
    connect(m_idlePicker, &QComboBox::activated, this,
            [this](int index) { m_vault.setIdleMinutes(m_idlePicker->itemData(index).toInt()); });
    pickerRow->addWidget(m_idlePicker, 1);
    row->addWidget(picker);
    return bar;
}

QStringList VaultNotesScreen::documentsItems() const
{
    return {u"vault.importText"_qs, u"vault.exportText"_qs};
}

// Two of the entries switch with the vault's state. With neither computer unlock nor a recovery
// key, the menu offers enabling the one, changing the password and creating the other, then a
// separator and deletion.
QStringList VaultNotesScreen::securityItems() const
{
    return {m_vault.localID() ? u"vault.disableComputerUnlock"_qs : u"vault.enableComputerUnlock"_qs,
            u"vault.changePassword"_qs,
            m_vault.hasRecovery() ? u"vault.replaceRecoveryKey"_qs : u"vault.createRecoveryKey"_qs,
            QString(),
            u"vault.deleteVault"_qs};
}

void VaultNotesScreen::refresh()
{
    // Must be set before the list is touched: clearing it or selecting a row emits
    // `itemSelectionChanged`, and `listSelectionChanged` would then overwrite the controller's
    // selection with a half-built one.
    m_refreshing = true;
    refreshList();
    refreshPane();
    m_trash->setEnabled(m_vault.selection().has_value());
    // `findData` gives the index of the matching minutes, 2 for 15, or -1 for a delay not on
    // offer, which leaves the picker with nothing chosen.
    const int idle = m_idlePicker->findData(m_vault.idleMinutes());
    if (m_idlePicker->currentIndex() != idle)
        m_idlePicker->setCurrentIndex(idle);
    m_refreshing = false;
}

// Works in two steps: the rows are rebuilt only if the ids or their order differ, then titles and
// selection are corrected row by row. Typing in a title thus changes the text of one row and keeps
// the items and the scroll position.
void VaultNotesScreen::refreshList()
{
    const QList<VaultNote> &notes = m_vault.notes();
    // The counts are compared first, so the loop below never asks for a row the list does not
    // have.
    bool same = m_list->count() == notes.size();
    for (qsizetype row = 0; same && row < notes.size(); ++row)
        same = m_list->item(int(row))->data(noteIdRole).toUuid() == notes.at(row).id;
    if (!same) {
        m_list->clear();
        for (const VaultNote &note : notes) {
            auto *item = new QListWidgetItem(m_list);
            item->setData(noteIdRole, note.id);
        }
    }
    for (qsizetype row = 0; row < notes.size(); ++row) {
        QListWidgetItem *item = m_list->item(int(row));
        const QString shown = notes.at(row).title.isEmpty() ? tr("Untitled") : notes.at(row).title;
        if (item->text() != shown)
            item->setText(shown);
        // An empty selection equals no id, so without one every row ends up unselected.
        const bool selected = notes.at(row).id == m_vault.selection();
        if (item->isSelected() != selected)
            item->setSelected(selected);
        // Moves the current row, where the arrow keys start from, without touching the selection
        // just set.
        if (selected)
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
}

// Brings the right side in line with the selected note. The pane is rebuilt only for a different
// note; for the same one, title and text are updated in place, so the cursor and undo survive a
// refresh that follows the person's own typing.
void VaultNotesScreen::refreshPane()
{
    const VaultNote *note = vaultNoteWithId(m_vault.notes(), m_vault.selection());
    if (!note) {
        showNote({});
        m_pane->setCurrentWidget(m_emptyPane);
    } else {
        // A note not listed before was just added or unlocked: its text is what is typed next.
        const bool added = !m_listed.contains(note->id);
        if (!m_editor || m_editor->noteId() != note->id)
            showNote(note->id);
        // Setting even the same text would send the cursor to the end of the field, so it is set
        // only when it differs.
        if (m_title->text() != note->title)
            m_title->setText(note->title);
        m_editor->showText(note->text);
        // Must come before `focusNote`, which checks which page is current to decide where the
        // keyboard goes.
        m_pane->setCurrentWidget(m_notePane);
        if (added)
            focusNote();
    }
    // Renewed only after `added` was worked out, and also when no note is shown. If a refresh
    // finds no notes, the list empties, and a note selected later counts as added and gets the
    // keyboard.
    m_listed.clear();
    for (const VaultNote &listed : m_vault.notes())
        m_listed.append(listed.id);
}

// Destroys the pane if it belongs to another note or `id` is null, then builds one if needed; for
// the note already shown it does nothing. A non-null `id` must be among the vault's notes, since
// the note found is used unchecked; `refreshPane` passes one it has just looked up.
void VaultNotesScreen::showNote(const QUuid &id)
{
    if (m_notePane && (id.isNull() || !m_editor || m_editor->noteId() != id)) {
        // Removing a page from the stack does not delete it. Deleting it also deletes the title
        // field and the editor; `m_editor` is a QPointer and clears itself, while the plain
        // pointers are reset by hand.
        m_pane->removeWidget(m_notePane);
        delete m_notePane;
        m_notePane = nullptr;
        m_title = nullptr;
    }
    if (id.isNull() || m_notePane)
        return;
    const VaultNote *note = vaultNoteWithId(m_vault.notes(), id);
    m_notePane = new QWidget(m_pane);
    m_notePane->setObjectName(QStringLiteral("vaultNotePane"));
    auto *column = new QVBoxLayout(m_notePane);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    // The handler below keeps its own copy of `id`, so what is typed here goes to the note the
    // pane was built for, whatever is selected by then.
    m_title = new QLineEdit(m_notePane);
    m_title->setObjectName(QStringLiteral("vaultTitleField"));
    m_title->setFrame(false);
    m_title->setPlaceholderText(tr("Document name"));
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_title->setTextMargins(12, 12, 12, 12);
    // Only what the person types: the text set to follow the note is no edit of theirs.
    connect(m_title, &QLineEdit::textEdited, this, [this, id](const QString &text) { m_vault.edit(id, text, std::nullopt); });
    column->addWidget(m_title);
    column->addWidget(VaultLook::divider(Qt::Horizontal, m_notePane));
    m_editor = new VaultTextEditor(m_vault, *note, m_notePane);
    column->addWidget(m_editor, 1);
    m_pane->addWidget(m_notePane);
}

void VaultNotesScreen::listSelectionChanged()
{
    if (m_refreshing)
        return;
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // No selected row is passed on as a null id.
    m_vault.setSelectionId(selected.isEmpty() ? QUuid() : selected.constFirst()->data(noteIdRole).toUuid());
}

void VaultNotesScreen::clearNoteEditor()
{
    // The editor stays in place, only empty; a later `refresh` fills it again if the note is still
    // selected.
    if (m_editor)
        m_editor->takeDown();
}

void VaultNotesScreen::focusNote()
{
    if (m_editor && m_pane->currentWidget() == m_notePane)
        m_editor->setFocus(Qt::OtherFocusReason);
    else
        m_emptyNewDocument->setFocus(Qt::OtherFocusReason);
}
