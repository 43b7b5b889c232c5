/*
 * Mirrors the window's symbol list as rows and turns a click on a row into a caret move in the
 * active editor. A newly published list is taken at once and stamped with the active document's
 * id. A change of active document is looked at through m_follow, and empties the rows if its id
 * differs from that stamp. Both paths end in display, which replaces the kept symbols, the count
 * and the rows together, so a row's index is also its symbol's index in m_shown.
 */
#include "Views/Sidebar/SymbolsPanelView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Views/Sidebar/SidebarIconButton.h"
#include "Views/Sidebar/SidebarListView.h"
#include "Views/Sidebar/SidebarRowModel.h"
#include "Views/Sidebar/SidebarText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// m_model is declared ahead of m_list, so it exists when the list view takes a reference to it.
// The count label and the refresh button start without a parent; the column layout gives them this
// widget as theirs.
SymbolsPanelView::SymbolsPanelView(SymbolList &symbols, QWidget *parent)
    : QWidget(parent),
      m_symbols(&symbols),
      m_model(new SidebarRowModel(this)),
      m_list(new SidebarListView(*m_model, this)),
      m_count(SidebarText::label(countText(0), SidebarText::Emphasis::secondary, SidebarText::caption(font()))),
      m_follow(this, [this] { followActiveDocument(); })
{
    setObjectName(QStringLiteral("symbolsPanel"));
    auto *refresh = new SidebarIconButton(QStringLiteral("arrow.clockwise"), tr("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshSymbols"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_symbols)
            m_symbols->refresh();
    });

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 3, 6, 3);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(refresh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(SidebarText::divider());
    column->addWidget(m_list, 1);

    connect(m_list, &SidebarListView::rowClicked, this, [this](int index) { goTo(index); });
    connect(&symbols, &SymbolList::listChanged, this, &SymbolsPanelView::takeSymbols);
    // If the new document's list arrives before the request runs, takeSymbols has already stamped
    // the new id and the follow leaves that list alone.
    connect(&symbols, &SymbolList::activeDocumentChanged, this, [this] { m_follow.request(); });
    // The signals report later changes only, so a list that already exists is taken here.
    takeSymbols();
}

QString SymbolsPanelView::iconName(const QString &kind)
{
    if (kind == u"class" || kind == u"type")
        return QStringLiteral("cube");
    if (kind == u"heading")
        return QStringLiteral("number");
    if (kind == u"section")
        return QStringLiteral("square.grid.2x2");
    if (kind == u"table" || kind == u"rule")
        return QStringLiteral("tablecells");
    // The fallback for any other kind: an empty string or "Class" with a capital ends up here too.
    return QStringLiteral("function");
}

QString SymbolsPanelView::countText(qsizetype count)
{
    return tr("%1 symbols").arg(count);
}

// Empty both when no document is active and when the symbol list is gone. Two empty results
// compare equal, so going from no document to no document clears nothing.
std::optional<QUuid> SymbolsPanelView::activeDocumentID() const
{
    EditorDocument *active = m_symbols ? m_symbols->activeDocument() : nullptr;
    return active ? std::optional(active->id()) : std::nullopt;
}

void SymbolsPanelView::takeSymbols()
{
    if (!m_symbols)
        return;
    // The window publishes only the list of the document active when it arrives.
    m_listDocumentID = activeDocumentID();
    display(m_symbols->list());
}

void SymbolsPanelView::followActiveDocument()
{
    if (!m_symbols || activeDocumentID() == m_listDocumentID)
        return;
    // Another document's list: gone until the window publishes this one's.
    m_listDocumentID = activeDocumentID();
    // The stamp above already names the new document, so further requests for it return early and
    // cannot wipe the list that arrives later.
    display({});
}

void SymbolsPanelView::display(const QList<DocumentSymbol> &symbols)
{
    m_shown = symbols;
    m_count->setText(countText(symbols.size()));
    QList<SidebarRow> rows;
    rows.reserve(symbols.size());
    for (const DocumentSymbol &symbol : symbols)
        rows.append(SidebarRow{.text = symbol.name,
                               .tooltip = {},
                               .markSymbol = iconName(symbol.kind),
                               .unsaved = false,
                               .trailingText = QString::number(symbol.line),
                               .trailingSymbol = {},
                               .isSelected = false});
    m_model->setRows(rows);
}

void SymbolsPanelView::goTo(qsizetype index)
{
    // The index comes from a click or an outside caller, so it is checked against the symbols
    // shown now.
    if (!m_symbols || index < 0 || index >= m_shown.size())
        return;
    EditorDocument *document = m_symbols->activeDocument();
    if (!document)
        return;
    // A copy, so the symbol stays valid to the last line even if moving the caret leads to m_shown
    // being replaced.
    const DocumentSymbol symbol = m_shown.at(index);
    EditorSession *session = EditorSession::in(*document, m_symbols->activePaneID());
    if (!session)
        return;
    // A length of 0 makes this a caret, not a selection. It is set on the session first, because
    // the session may have no text view to move.
    session->select(TextRange{qsizetype(symbol.location), 0});
    if (CodeTextView *view = session->textView())
        view->goToLine(symbol.line);
}
