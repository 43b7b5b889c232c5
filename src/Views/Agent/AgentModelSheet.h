#pragma once

#include "Core/Agent/AgentModelChoice.h"
#include "Core/Agent/AgentProfileOption.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class ClaudeConversation;
class QComboBox;
class QPushButton;

// The sheet that picks the model and the effort of one window's conversation, from the lists of
// the agent profile catalogue, each with "Leave as configured" first. OK closes it, then hands
// the choice to the conversation, which keeps it now and at every later start; Cancel changes
// nothing. A current model the lists do not name is kept as it is.
class AgentModelSheet : public QWidget {
    Q_OBJECT

public:
    AgentModelSheet(ClaudeConversation &conversation, std::function<void()> dismiss, const QList<AgentProfileOption> &models,
                    const QList<AgentProfileOption> &efforts, QWidget *parent = nullptr);

    static constexpr QSize size{380, 250};
    // Shows it as a sheet of the front window with the catalogue's lists for the agent.
    static AgentModelSheet *present(ClaudeConversation &conversation);

    // What OK hands over.
    AgentModelChoice choice() const;
    QComboBox *modelPicker() const { return m_models; }
    QComboBox *effortPicker() const { return m_efforts; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *okButton() const { return m_ok; }

    void cancel();
    void apply();

    // An option's shown name: its label, else its alias.
    static QString title(const AgentProfileOption &option);

private:
    QComboBox *picker(const QList<AgentProfileOption> &options, const std::optional<QString> &current, QString &state);

    QPointer<ClaudeConversation> m_conversation;
    std::function<void()> m_dismiss;
    QString m_model;
    QString m_effort;
    QComboBox *m_models;
    QComboBox *m_efforts;
    QPushButton *m_cancel;
    QPushButton *m_ok;
};
