/*
 * Builds a form with two pickers and turns what is chosen into an AgentModelChoice. The pickers
 * write into m_model and m_effort, where an empty string stands for leaving the setting as
 * configured, and choice() reads only those two strings. OK takes the choice, dismisses the sheet
 * and then applies it to the conversation; Cancel only tells the conversation that choosing is
 * over. The conversation is held weakly, so it may go away while the sheet is open.
 */
#include "Views/Agent/AgentModelSheet.h"

#include "Core/Agent/AgentProfileStore.h"
#include "Core/Agent/ClaudeConversation.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/SheetButtons.h"
#include "Views/SheetHost.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString sheetAgentID = QStringLiteral("claude-code");

} // namespace

QString AgentModelSheet::title(const AgentProfileOption &option)
{
    return option.label && !option.label->isEmpty() ? *option.label : option.alias;
}

AgentModelSheet::AgentModelSheet(ClaudeConversation &conversation, std::function<void()> dismiss,
                                 const QList<AgentProfileOption> &models, const QList<AgentProfileOption> &efforts,
                                 QWidget *parent)
    : QWidget(parent), m_conversation(&conversation), m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("agentModelSheet"));
    const AgentModelChoice current = conversation.modelChoice();
    // Filled before the pickers exist, so a value that nobody touches is handed back unchanged by
    // choice().
    m_model = current.model.value_or(QString());
    m_effort = current.effort.value_or(QString());
    m_models = picker(models, current.model, m_model);
    m_models->setObjectName(QStringLiteral("Model"));
    m_efforts = picker(efforts, current.effort, m_effort);
    m_efforts->setObjectName(QStringLiteral("Effort"));

    auto *heading = new QLabel(tr("Model and Effort"));
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("Model"), m_models);
    form->addRow(tr("Effort"), m_efforts);
    auto *hint = new QLabel(tr("Applies to this conversation, now and every time it is started again. For a model this list "
                               "does not name, type its full ID: /model claude-opus-5"));
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    hint->setFont(AgentViewText::caption(font()));
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, AgentViewText::colour(*this, AgentViewText::Emphasis::secondary));
    hint->setPalette(palette);
    const SheetButtons buttons = SheetButtons::make(tr("OK"));
    m_cancel = buttons.cancel;
    m_ok = buttons.confirm;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(heading);
    column->addLayout(form);
    column->addWidget(hint);
    // Takes up spare height, keeping the button row at the bottom.
    column->addStretch();
    column->addLayout(buttons.row);
    connect(m_cancel, &QPushButton::clicked, this, &AgentModelSheet::cancel);
    connect(m_ok, &QPushButton::clicked, this, &AgentModelSheet::apply);
}

QComboBox *AgentModelSheet::picker(const QList<AgentProfileOption> &options, const std::optional<QString> &current,
                                   QString &state)
{
    auto *box = new QComboBox;
    box->addItem(tr("Leave as configured"), QString());
    // The separator takes row 1, so the first option of the list is row 2.
    box->insertSeparator(1);
    for (const AgentProfileOption &option : options)
        box->addItem(title(option), option.alias);
    // A value the list does not name stays, with no entry chosen.
    box->setCurrentIndex(current ? box->findData(*current) : 0);
    // Connected after the initial index is set, so that step cannot overwrite `state`. The
    // reference must be to a member of this sheet: the connection ends with the sheet, but a local
    // would be gone before the first change.
    connect(box, &QComboBox::currentIndexChanged, this, [box, &state](int index) {
        // Index -1 means no entry is chosen and must not erase a kept value.
        if (index >= 0)
            state = box->itemData(index).toString();
    });
    return box;
}

AgentModelChoice AgentModelSheet::choice() const
{
    AgentModelChoice made;
    // Choosing "Leave as configured" empties the string, so the field stays unset instead of
    // carrying an empty name.
    if (!m_model.isEmpty())
        made.model = m_model;
    if (!m_effort.isEmpty())
        made.effort = m_effort;
    return made;
}

void AgentModelSheet::cancel()
{
    // The conversation may have been destroyed meanwhile; the sheet still has to close.
    if (m_conversation)
        m_conversation->setChoosingModel(false);
    m_dismiss();
}

void AgentModelSheet::apply()
{
    // Both are copied to locals because members may no longer be read after the dismissal. The
    // copied QPointer also turns null if the conversation goes away during it.
    const AgentModelChoice made = choice();
    const QPointer<ClaudeConversation> conversation = m_conversation;
    // Closed first: the sheet and this view may be gone once it has been dismissed.
    m_dismiss();
    if (conversation)
        conversation->apply(made);
}

AgentModelSheet *AgentModelSheet::present(ClaudeConversation &conversation)
{
    const AgentProfileStore::Options options = AgentProfileStore::shared().options(sheetAgentID);
    AgentModelSheet *shown = nullptr;
    // The callback captures locals by reference, so it is only valid while this call is running.
    SheetHost::present(size, [&](const SheetHost::Dismiss &dismiss) {
        shown = new AgentModelSheet(conversation, dismiss, options.models, options.efforts);
        return shown;
    });
    // Stays null if no sheet was created, and callers get that null back.
    if (shown)
        shown->m_models->setFocus();
    return shown;
}
