/*
 * Shows the choices as a column of buttons and turns clicks and keys into callbacks or a cancel
 * signal. New choices are compared with a snapshot of what is shown, and all the buttons are
 * replaced when the two differ. Keys pressed on a choice pass the event filter first, which takes
 * Up and Down; those the choice ignores climb to the list's own key handler, which takes Escape.
 * The list of buttons is kept in screen order, and both layout positions and keyboard moves are
 * counted from it.
 */
#include "Views/Terminal/TerminalBindingOptions.h"

#include "Core/Documents/EditorDocument.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/Terminal/TerminalBindingOptionButton.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The cast is unchecked, so callers must pass a key event; a ShortcutOverride event is one as
// well.
bool isPlainEscape(const QEvent &event)
{
    const auto &key = static_cast<const QKeyEvent &>(event);
    return key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier;
}

} // namespace

TerminalBindingOptions::TerminalBindingOptions(Texts texts, std::function<void(EditorDocument &)> chooseDocument,
                                               std::function<void(const WorkspaceFolder &)> chooseFolder,
                                               QWidget *parent)
    : QScrollArea(parent),
      m_texts(std::move(texts)),
      m_chooseDocument(std::move(chooseDocument)),
      m_chooseFolder(std::move(chooseFolder))
{
    setFrameShape(QFrame::NoFrame);
    // With nothing to offer the list itself holds the keyboard, so that Escape still cancels.
    setFocusPolicy(Qt::StrongFocus);
    // The content follows the viewport's width, which makes the long texts wrap and leaves no need
    // for a horizontal scroll bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Made without a parent because setWidget() below takes ownership of it.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(6);
    QLabel *prompt = SidebarText::label(m_texts.prompt, SidebarText::Emphasis::secondary,
                                        TerminalPanelFonts::font(font(), 11), content);
    prompt->setWordWrap(true);
    m_column->addWidget(prompt);
    m_column->addSpacing(2);
    m_emptyMessage = SidebarText::label(m_texts.emptyMessage, SidebarText::Emphasis::secondary,
                                        TerminalPanelFonts::font(font(), 12), content);
    m_emptyMessage->setWordWrap(true);
    m_column->addWidget(m_emptyMessage);
    // Takes up the spare height, so the choices stay together at the top.
    m_column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // No snapshot exists yet, and an empty optional equals no value, so even this empty offer goes
    // through rebuild() and brings up the message.
    setChoices(nullptr, {});
}

void TerminalBindingOptions::setChoices(EditorDocument *document, const QList<WorkspaceFolder> &folders)
{
    // The name is part of the snapshot, so renaming the document rebuilds its choice although the
    // pointer is the same.
    const Shown shown{document, document ? document->displayName() : QString(), folders};
    // The pointer alone could name a document gone since and another made at its address.
    if (m_shown == shown && m_document == document)
        return;
    // Both members must be set before rebuild(), which reads the name and the folders from the
    // snapshot.
    m_shown = shown;
    m_document = document;
    rebuild();
}

void TerminalBindingOptions::rebuild()
{
    // The keyboard stays on the choice in the same place when the choices change under it.
    qsizetype focused = -1;
    // Has to be noted before the old buttons are hidden, because hiding a focused widget takes its
    // focus away.
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        if (m_choices.at(index)->hasFocus())
            focused = index;
    // Later, not now: a choice may be rebuilt away from inside its own click.
    for (TerminalBindingOptionButton *choice : std::as_const(m_choices)) {
        // Taking the button out of the layout and hiding it makes it disappear now, although its
        // deletion waits for the event loop.
        m_column->removeWidget(choice);
        choice->hide();
        choice->deleteLater();
    }
    m_choices.clear();
    if (m_document) {
        TerminalBindingOptionButton *choice =
            addChoice(QStringLiteral("doc.text"), m_shown->documentName, m_texts.documentDetail);
        // The captured QPointer turns null if the document is destroyed before the click, and the
        // callback is then not run.
        connect(choice, &QAbstractButton::clicked, this, [this, document = m_document] {
            if (document && m_chooseDocument)
                m_chooseDocument(*document);
        });
    }
    for (const WorkspaceFolder &folder : std::as_const(m_shown->folders)) {
        TerminalBindingOptionButton *choice =
            addChoice(QStringLiteral("folder"), folder.title(),
                      m_texts.folderDetail ? m_texts.folderDetail(folder) : QString());
        // The folder is captured by value, so the choice does not depend on the snapshot, which a
        // later setChoices() replaces.
        connect(choice, &QAbstractButton::clicked, this, [this, folder] {
            if (m_chooseFolder)
                m_chooseFolder(folder);
        });
    }
    m_emptyMessage->setVisible(m_choices.isEmpty());
    // The old place is limited to the last choice: with the third of three focused and two left,
    // min(2, 1) puts the keyboard on index 1. With none left, the list itself takes it.
    if (focused >= 0 && !m_choices.isEmpty())
        m_choices.at(std::min(focused, m_choices.size() - 1))->setFocus(Qt::OtherFocusReason);
    else if (focused >= 0)
        setFocus(Qt::OtherFocusReason);
}

TerminalBindingOptionButton *TerminalBindingOptions::addChoice(const QString &symbol, const QString &title,
                                                              const QString &detail)
{
    auto *choice = new TerminalBindingOptionButton(symbol, title, detail, widget());
    // Lets the list see a choice's keys before the button does, which the arrow keys need.
    choice->installEventFilter(this);
    // After the prompt, its spacing and the choices before it.
    m_column->insertWidget(2 + int(m_choices.size()), choice);
    // Appended after the insertion, since the position is counted from the size: the first choice
    // goes in at 2 + 0, the second at 2 + 1, ahead of the message and the stretch.
    m_choices << choice;
    return choice;
}

QList<TerminalBindingOptionButton *> TerminalBindingOptions::choices() const { return m_choices; }

// Asks for the label's own hidden flag, because isVisible() would also be false while the list as
// a whole is not on screen.
bool TerminalBindingOptions::showsEmptyMessage() const { return !m_emptyMessage->isHidden(); }

void TerminalBindingOptions::takeKeyboard()
{
    if (m_choices.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        m_choices.first()->setFocus(Qt::OtherFocusReason);
}

bool TerminalBindingOptions::hasKeyboard() const
{
    const QWidget *focused = QApplication::focusWidget();
    // The focus widget is null when no widget of the application has the keyboard, so it is tested
    // first.
    return focused && (focused == this || isAncestorOf(focused));
}

bool TerminalBindingOptions::moveKeyboard(qsizetype index, int key)
{
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // The clamp needs at least one choice, which both callers make sure of. There is no wrapping:
    // Down from index 2 of three gives 3 and is held at 2. From the list itself, index -1, Down
    // gives 0 and Up gives -2, so both land on the first choice.
    const qsizetype next = std::clamp<qsizetype>(index + (key == Qt::Key_Down ? 1 : -1), 0, m_choices.size() - 1);
    m_choices.at(next)->setFocus(Qt::OtherFocusReason);
    // A choice can take the focus while scrolled out of sight, so it is brought into view.
    ensureWidgetVisible(m_choices.at(next), 0, 0);
    return true;
}

bool TerminalBindingOptions::eventFilter(QObject *watched, QEvent *event)
{
    // Escape is the list's before it is the window's.
    if (event->type() == QEvent::ShortcutOverride && isPlainEscape(*event)) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press and not trigger
        // a shortcut that uses it.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Gives -1 for a watched object that is not one of the choices, and its keys then go to
        // the base class.
        const qsizetype index = m_choices.indexOf(qobject_cast<TerminalBindingOptionButton *>(watched));
        if (index >= 0 && key->modifiers() == Qt::NoModifier && moveKeyboard(index, key->key()))
            return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

// Does for the list itself what eventFilter() does for the choices, as the list's own events do
// not pass through that filter.
bool TerminalBindingOptions::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isPlainEscape(*event)) {
        event->accept();
        return true;
    }
    return QScrollArea::event(event);
}

void TerminalBindingOptions::keyPressEvent(QKeyEvent *event)
{
    // Escape from a choice comes up here, as the choice leaves it.
    if (isPlainEscape(*event)) {
        emit cancelled();
        return;
    }
    // Index -1 stands for the place before the first choice. With no choices the arrows fall
    // through to the scroll area, as do all other keys.
    if (event->modifiers() == Qt::NoModifier && !m_choices.isEmpty() && moveKeyboard(-1, event->key()))
        return;
    QScrollArea::keyPressEvent(event);
}
