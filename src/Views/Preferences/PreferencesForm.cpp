/*
 * Stacks a tab's groups and loose widgets in one column inside a scroll area that never shows a
 * horizontal scroll bar. The constructor ends the column with a stretch and the add methods insert
 * just before it, so the content stays packed at the top in the order of the calls.
 */
#include "Views/Preferences/PreferencesForm.h"

#include "Views/Preferences/PreferencesGroup.h"

#include <QLabel>
#include <QVBoxLayout>

PreferencesForm::PreferencesForm(QWidget *parent) : QScrollArea(parent)
{
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(6);
    m_column->addStretch();
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the tab bar straight to the first control.
    setFocusPolicy(Qt::NoFocus);
    // The tab's own colour shows through, as around the groups of a settings window.
    setBackgroundRole(QPalette::Window);
    content->setBackgroundRole(QPalette::Window);
    // Has to follow setWidget(), which turns automatic background filling on for the widget it
    // takes.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

PreferencesGroup &PreferencesForm::addGroup(const QString &header)
{
    if (!header.isEmpty()) {
        auto *title = new QLabel(header);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        // The stretch alone makes the count 1, so a header that opens the form gets no gap above
        // it.
        title->setContentsMargins(4, m_column->count() > 1 ? 8 : 0, 0, 0);
        m_column->insertWidget(m_column->count() - 1, title);
    }
    auto *group = new PreferencesGroup;
    m_column->insertWidget(m_column->count() - 1, group);
    return *group;
}

void PreferencesForm::addWidget(QWidget *widget)
{
    m_column->insertWidget(m_column->count() - 1, widget);
}
