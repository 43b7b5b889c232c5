/*
 * Builds a modal dialog for one prompt, runs it until it closes, and returns the field's text when
 * it was accepted and nothing when it was not.
 */
#include "Views/TextPromptDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<QString> TextPromptDialog::present(const TextPrompt &prompt)
{
    // `m_window` turns null when its window is destroyed. With no active window either, the dialog
    // has no parent to block, so it blocks the whole application.
    QWidget *parent = m_window ? m_window->window() : QApplication::activeWindow();
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("textPrompt"));
    dialog.setWindowTitle(prompt.messageText);
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(prompt.messageText, &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    if (!prompt.informativeText.isEmpty()) {
        auto *detail = new QLabel(prompt.informativeText, &dialog);
        detail->setWordWrap(true);
        layout->addWidget(detail);
    }
    auto *field = new QLineEdit(prompt.text, &dialog);
    field->setPlaceholderText(prompt.placeholder);
    field->setMinimumSize(fieldSize);
    field->selectAll();
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(&dialog);
    for (qsizetype index = 0; index < prompt.buttons.size(); ++index) {
        // The last button rejects unless it is the only one: of two, index 1 rejects; of three,
        // indexes 0 and 1 both accept; a single button accepts.
        const bool cancels = index > 0 && index == prompt.buttons.size() - 1;
        QPushButton *button = buttons->addButton(prompt.buttons[index], cancels ? QDialogButtonBox::RejectRole
                                                                                 : QDialogButtonBox::AcceptRole);
        if (index == 0)
            button->setDefault(true);
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    // Escape and closing the dialog reject too. Accepting an empty field returns an empty string,
    // which callers can tell from nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}
