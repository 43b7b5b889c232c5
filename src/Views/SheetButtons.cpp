/*
 * Builds the buttons without a parent; they get one when the caller adds the row to a widget's
 * layout.
 */
#include "Views/SheetButtons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>

SheetButtons SheetButtons::make(const QString &confirmTitle)
{
    auto *cancel = new QPushButton(QCoreApplication::translate("SheetButtons", "Cancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Keeps Cancel from becoming the dialog's default button when it gains focus.
    cancel->setAutoDefault(false);
    auto *confirm = new QPushButton(confirmTitle);
    confirm->setAutoDefault(true);
    confirm->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    return {cancel, confirm, row};
}
