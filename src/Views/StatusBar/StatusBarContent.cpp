#include "Views/StatusBar/StatusBarContent.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/FormatChoices.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorSession.h"
#include "Views/PlainText.h"
#include "Views/StatusBar/StatusBarMenuButton.h"
#include "Views/StatusBar/StatusBarMenus.h"
#include "Views/StatusBar/StatusBarStyle.h"
#include "Views/StatusBar/StatusFigureLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <utility>

namespace {

// Sets what changed only: the bar refreshes on every caret move. A label that asked for a new
// size with each figure would have the whole window laid out again on every keystroke, so a
// figure's label keeps a fixed size, measured when its text grows longer than the longest it
// was measured for (with a digit to spare, as digits differ a little in width in some fonts),
// and let go for another document or font.
void displayFigure(QLabel &label, const QString &text, qsizetype &measuredLength)
{
    if (label.text() == text)
        return;
    label.setText(text);
    if (text.size() <= measuredLength)
        return;
    measuredLength = text.size();
    const QSize wanted = label.sizeHint();
    const int spare = label.fontMetrics().horizontalAdvance(u'0');
    label.setFixedSize(std::max(label.minimumWidth(), wanted.width() + spare), wanted.height());
}

void display(QToolButton &button, const QString &text, const QString &help)
{
    if (button.text() != PlainText::menuTitle(text))
        button.setText(PlainText::menuTitle(text));
    if (button.toolTip() != help)
        button.setToolTip(help);
}

QLabel *makeLabel(const QString &name, QWidget *parent)
{
    auto *label = new StatusFigureLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

StatusBarContent::StatusBarContent(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_language(makeMenuButton(QStringLiteral("language"), tr("Language"), &StatusBarContent::fillLanguageMenu))
    , m_length(makeLabel(QStringLiteral("length"), this))
    , m_caret(makeLabel(QStringLiteral("caret"), this))
    , m_typingMode(makeButton(QStringLiteral("typingMode"), &StatusBarContent::flipTypingMode))
    , m_readOnly(makeButton(QStringLiteral("readOnly"), &StatusBarContent::flipReadOnly))
    , m_lineEnding(makeMenuButton(QStringLiteral("lineEnding"), tr("Line endings"), &StatusBarContent::fillLineEndingMenu))
    , m_encoding(makeMenuButton(QStringLiteral("encoding"), tr("Encoding"), &StatusBarContent::fillEncodingMenu))
    , m_refresh(this, [this] { refresh(); })
{
    setFont(StatusBarStyle::font(font()));
    m_typingMode->setFont(StatusBarStyle::monospacedFont());
    m_figureDelay = new TextChangeDebounce(figureInterval, 0, [this] { m_refresh.request(); }, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(StatusBarStyle::spacing);
    const auto add = [row](QWidget *element) { row->addWidget(element, 0, Qt::AlignVCenter); };
    const auto divider = [this, &add] {
        m_dividers << StatusBarStyle::makeDivider(this);
        add(m_dividers.last());
    };
    add(m_language);
    divider();
    add(m_length);
    divider();
    add(m_caret);
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    add(m_typingMode);
    divider();
    add(m_readOnly);
    divider();
    add(m_lineEnding);
    divider();
    add(m_encoding);
    refreshColours();
}

QToolButton *StatusBarContent::makeMenuButton(const QString &name, const QString &help,
                                              void (StatusBarContent::*fill)(QMenu &))
{
    auto *button = new StatusBarMenuButton(this);
    button->setObjectName(name);
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(button);
    // Filled as it opens: the choices act on whatever document the bar shows then.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, fill] {
        menu->clear();
        (this->*fill)(*menu);
    });
    button->setMenu(menu);
    return button;
}

QToolButton *StatusBarContent::makeButton(const QString &name, void (StatusBarContent::*click)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // A click leaves the keyboard with the text.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, click);
    return button;
}

EditorDocument *StatusBarContent::document() const
{
    return m_document;
}

EditorSession *StatusBarContent::session() const
{
    return m_session;
}

void StatusBarContent::setDocument(EditorDocument *document, EditorSession *session)
{
    if (document == m_document && session == m_session)
        return;
    m_document = document;
    m_session = document ? session : nullptr;
    releaseFigureSizes();
    observe();
    m_refreshAll = true;
    refresh();
}

void StatusBarContent::observe()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observations))
        disconnect(connection);
    m_observations.clear();
    if (!m_document)
        return;
    const auto request = [this] { requestFigures(); };
    const auto requestAll = [this] {
        m_refreshAll = true;
        m_refresh.request();
    };
    // Every published property of the document is announced before it changes; the text's
    // length and line count change with each edit of the storage, the caret's figures are the
    // session's, each with its own signal.
    m_observations << connect(m_document, &EditorDocument::willChange, this, requestAll)
                   << connect(&m_document->textStorage(), &TextStorage::didProcessEditing, this, request);
    if (!m_session)
        return;
    m_observations << connect(m_session, &EditorSession::caretLineChanged, this, request)
                   << connect(m_session, &EditorSession::caretColumnChanged, this, request)
                   << connect(m_session, &EditorSession::selectionCharactersChanged, this, request)
                   << connect(m_session, &EditorSession::selectionRangesChanged, this, request);
}

QString StatusBarContent::lengthText() const
{
    if (!m_document)
        return {};
    return tr("length: %1   lines: %2")
        .arg(m_document->textStorage().length())
        .arg(m_document->textStorage().lineCount());
}

QString StatusBarContent::caretText() const
{
    if (!m_document)
        return {};
    const EditorSession *session = m_session;
    const qint64 selected = session ? session->selectionCharacters() : 0;
    const QString selection =
        selected >= 1 ? tr("Sel: %1 | %2").arg(selected).arg(session->selectionRanges()) : tr("Sel: 0 | 0");
    return tr("Ln: %1   Col: %2   %3")
        .arg(session ? session->caretLine() : 1)
        .arg(session ? session->caretColumn() : 1)
        .arg(selection);
}

void StatusBarContent::requestFigures()
{
    if (m_refresh.isPending())
        return;
    if (!m_figuresShown.isValid() || m_figuresShown.hasExpired(figureInterval)) {
        m_refresh.request();
        return;
    }
    // Each change held back waits a whole interval anew: while typing goes on, the first key
    // after the interval shows the figures in its own frame, and the wait ends only once the
    // keys stop.
    m_figureDelay->poke();
}

void StatusBarContent::refresh()
{
    if (!m_document)
        return;
    EditorDocument &document = *m_document;
    m_figureDelay->cancel();
    m_figuresShown.start();
    displayFigure(*m_length, lengthText(), m_lengthMeasured);
    displayFigure(*m_caret, caretText(), m_caretMeasured);
    if (!std::exchange(m_refreshAll, false))
        return;
    display(*m_language, document.language().name, tr("Language"));
    if (document.overwriteMode())
        display(*m_typingMode, tr("OVR"), tr("Overwrite mode — typing replaces the character ahead"));
    else
        display(*m_typingMode, tr("INS"), tr("Insert mode — click to overwrite instead"));
    if (document.isReadOnly())
        display(*m_readOnly, tr("Read-only"), tr("This file is read-only — click to edit it anyway"));
    else
        display(*m_readOnly, tr("Read-write"), tr("Click to lock the file against edits"));
    display(*m_lineEnding, StatusBarMenus::lineEndingLabel(document.lineEnding()), tr("Line endings"));
    display(*m_encoding, document.encoding().name, tr("Encoding"));
    // The colours follow the two flags alone (and the palette, which says so itself).
    if (m_colouredFlags != std::pair(document.overwriteMode(), document.isReadOnly()))
        refreshColours();
}

void StatusBarContent::refreshColours()
{
    const QPalette &bar = palette();
    const QColor secondary = StatusBarStyle::secondary(bar);
    const QColor attention = StatusBarStyle::attention(bar);
    const bool overwriting = m_document && m_document->overwriteMode();
    const bool locked = m_document && m_document->isReadOnly();
    m_colouredFlags = {overwriting, locked};
    StatusBarStyle::setTextColour(*m_typingMode, overwriting ? attention : secondary);
    StatusBarStyle::setTextColour(*m_readOnly, locked ? attention : secondary);
    for (QWidget *divider : std::as_const(m_dividers))
        StatusBarStyle::setDividerColour(*divider, StatusBarStyle::hairline(bar));
}

void StatusBarContent::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshColours();
    if (event->type() == QEvent::FontChange) {
        releaseFigureSizes();
        m_refreshAll = true;
        m_refresh.request();
    }
}

void StatusBarContent::releaseFigureSizes()
{
    for (QLabel *label : {m_length, m_caret}) {
        label->setMinimumSize(0, 0);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Measured afresh with the next figure.
        label->clear();
    }
    m_lengthMeasured = 0;
    m_caretMeasured = 0;
}

void StatusBarContent::fillLanguageMenu(QMenu &menu)
{
    StatusBarMenus::fillLanguages(menu, [this](const LanguageDefinition &language) {
        FormatChoices::setLanguage(m_workspace, m_document, language);
    });
}

void StatusBarContent::fillLineEndingMenu(QMenu &menu)
{
    StatusBarMenus::fillLineEndings(menu, [this](LineEnding lineEnding) {
        FormatChoices::convertLineEnding(m_document, lineEnding);
    });
}

void StatusBarContent::fillEncodingMenu(QMenu &menu)
{
    StatusBarMenus::fillEncodings(
        menu, [this](const TextEncoding &encoding) { FormatChoices::convertEncoding(m_document, encoding); },
        [this](const TextEncoding &encoding) { FormatChoices::reinterpret(m_workspace, m_document, encoding); });
}

void StatusBarContent::flipTypingMode()
{
    if (m_document)
        m_document->setOverwriteMode(!m_document->overwriteMode());
}

void StatusBarContent::flipReadOnly()
{
    // The window's document at the moment of the click, whichever the bar last drew.
    EditorDocument *document = m_workspace.activeDocument();
    if (!document)
        return;
    document->setReadOnly(!document->isReadOnly());
    document->applyEditability();
}
