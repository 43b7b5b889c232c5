#pragma once

#include "Core/Documents/DocumentSymbol.h"
#include "Platform/NextTurn.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class SidebarListView;
class SidebarRowModel;
class SymbolList;

// The "Function List" panel: how many symbols the active document has, a refresh button, and
// the symbols with their lines; a click puts the caret at the start of the symbol's line.
// The list is the window's `SymbolList`: the panel remembers only which document it was computed for, so
// that when another document becomes active the old document's symbols vanish at once rather
// than stand, clickable, beside the new text until its own list arrives.
class SymbolsPanelView : public QWidget {
    Q_OBJECT

public:
    explicit SymbolsPanelView(SymbolList &symbols, QWidget *parent = nullptr);

    // The SF-style symbol name for a symbol kind; exact and case-sensitive.
    static QString iconName(const QString &kind);
    // "N symbols", with no singular form.
    static QString countText(qsizetype count);

    const QList<DocumentSymbol> &shownSymbols() const { return m_shown; }
    QLabel *countLabel() const { return m_count; }
    SidebarListView *list() const { return m_list; }
    // Moves the active editor to the shown symbol at `index`.
    void goTo(qsizetype index);

private:
    void takeSymbols();
    void followActiveDocument();
    void display(const QList<DocumentSymbol> &symbols);
    std::optional<QUuid> activeDocumentID() const;

    QPointer<SymbolList> m_symbols;
    SidebarRowModel *m_model;
    SidebarListView *m_list;
    QLabel *m_count;
    QList<DocumentSymbol> m_shown;
    // The document the shown list belongs to.
    std::optional<QUuid> m_listDocumentID;
    NextTurn m_follow;
};
