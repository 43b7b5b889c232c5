/*
 * Builds a one-field form and closes it through the dismiss function that the sheet host hands
 * over. Cancel and rename() both set m_isDone before dismissing, so whichever comes first settles
 * the sheet and a later rename() does nothing. The workspace and document are held weakly, because
 * either may go away while the sheet is up.
 */
#include "Views/RenameTabSheet.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Views/SheetButtons.h"
#include "Views/SheetHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenameTabSheet::RenameTabSheet(Workspace &workspace, EditorDocument &document, std::function<void()> dismiss,
                               QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_document(&document),
      m_dismiss(std::move(dismiss)),
      m_field(new QLineEdit(document.displayName()))
{
    auto *title = new QLabel(tr("Rename \u201C%1\u201D").arg(document.displayName()));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto *detail = new QLabel(tr("The name this tab shows, and the filename Save As will offer."));
    detail->setWordWrap(true);
    m_field->setFixedWidth(260);
    m_field->selectAll();

    const SheetButtons buttons = SheetButtons::make(tr("Rename"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(title);
    column->addWidget(detail);
    column->addWidget(m_field);
    column->addStretch();
    column->addLayout(buttons.row);

    connect(buttons.cancel, &QPushButton::clicked, this, [this] {
        m_isDone = true;
        m_dismiss();
    });
    connect(buttons.confirm, &QPushButton::clicked, this, &RenameTabSheet::rename);
    connect(m_field, &QLineEdit::returnPressed, this, &RenameTabSheet::rename);
    setFocusProxy(m_field);
}

void RenameTabSheet::present(Workspace &workspace, EditorDocument &document)
{
    if (!document.isUntitled())
        return;
    // The host calls the builder before present() returns, so capturing this local by reference is
    // sound. It stays null when no window can take a sheet.
    RenameTabSheet *shown = nullptr;
    SheetHost::present(size, [&workspace, &document, &shown](const SheetHost::Dismiss &dismiss) {
        shown = new RenameTabSheet(workspace, document, dismiss);
        return shown;
    });
    if (shown)
        shown->field()->setFocus();
}

void RenameTabSheet::rename()
{
    // Return in the field reaches both the field and the sheet's default button.
    if (m_isDone)
        return;
    m_isDone = true;
    // If either object was destroyed in the meantime, the typed name is dropped and the sheet
    // still closes.
    if (m_workspace && m_document)
        m_workspace->rename(*m_document, m_field->text());
    m_dismiss();
}
