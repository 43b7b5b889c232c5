/*
 * Builds the Terminal and Agent pages of the preferences from the same settings object. Fixed text
 * is set once while a page is put together; text that depends on a setting starts empty and is
 * written by lambdas given to follow, which read the setting afresh each time they run. The
 * helpers ahead of the two methods supply the renderer note, the wording for each trust level and
 * the radio buttons that choose one.
 */
#include "Views/Preferences/PreferencesView.h"

#include "Core/Proxy/ProxySupervisor.h"
#include "Views/Preferences/ModelProxyPreferences.h"
#include "Views/Preferences/PreferencesBinding.h"
#include "Views/Preferences/PreferencesForm.h"
#include "Views/Preferences/PreferencesGroup.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using namespace PreferencesBinding;

// What the terminals last said about drawing on the GPU, shown only while there is something.
QLabel *rendererNote(AppSettings &settings)
{
    QLabel *note = PreferencesGroup::quietNote(QString());
    note->setObjectName(QStringLiteral("terminalRendererNote"));
    follow(settings, &AppSettings::terminalRendererNoteChanged, note, [&settings, note] {
        // With no note the text is emptied as well, so an old message is not left in the hidden
        // label.
        note->setText(settings.terminalRendererNote().value_or(QString()));
        // Visibility depends on whether a note is present, not on its length: a note holding an
        // empty string would still show the label.
        note->setVisible(settings.terminalRendererNote().has_value());
    });
    return note;
}

// The short text under the radio buttons. A free function has no tr of its own, so it borrows that
// of PreferencesView and its translation context. Whatever is not readOnly gets the second text,
// so a further trust level needs a branch here and in trustDetail.
QString trustSummary(AgentTrust trust)
{
    return trust == AgentTrust::readOnly
               ? PreferencesView::tr("Reads files and edits the buffer. Every change asks first, and arrives as one "
                                     "undoable edit.")
               : PreferencesView::tr("The full tool set, including Bash. Your own Claude Code settings decide what is "
                                     "approved without asking. Edits go straight to disk.");
}

// The longer text of the second group, which says who decides on a change. It splits on the same
// test as trustSummary, and agentTab sets both together so that they describe one level.
QString trustDetail(AgentTrust trust)
{
    return trust == AgentTrust::readOnly
               ? PreferencesView::tr("Halvenor decides: the agent reads, and every change to a buffer asks first and "
                                     "arrives as one edit you can undo.")
               : PreferencesView::tr("Claude Code decides, from your own settings.json — the same rules and permission "
                                     "mode as the `claude` you run in a terminal. Halvenor adds nothing on top. "
                                     "Anything those rules still leave to a person is asked in the panel.");
}

// "Claude may:" with every choice as a radio button.
QWidget *trustChoice(AppSettings &settings)
{
    auto *choices = new QWidget;
    choices->setObjectName(QStringLiteral("agentTrust"));
    auto *column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    // A button group is not a widget and no layout owns it, so it is made a child of the holder
    // and lives as long as the buttons do.
    auto *group = new QButtonGroup(choices);
    // The order here is the order on screen. A level left out of this list would have no button to
    // select it.
    const std::pair<AgentTrust, const char *> cases[] = {{AgentTrust::readOnly, "Read-Only"},
                                                         {AgentTrust::inherited, "Claude Code's Own Rules"}};
    for (const auto &[trust, title] : cases) {
        auto *button = new QRadioButton(PreferencesView::tr(title));
        // Built from the raw value and not the title, so the name does not change with the
        // language.
        button->setObjectName(QStringLiteral("agentTrust.") + AgentTrusts::rawValue(trust));
        // The number of the enum value becomes the button's id, which lets a checked button be
        // traced back to its trust level. Qt takes -1 as a request to pick an id itself, so no
        // level may have that number.
        group->addButton(button, int(trust));
        column->addWidget(button);
    }
    // Bound after the loop, when the group already holds all its buttons.
    exclusive(settings, group, &AppSettings::agentTrust, &AppSettings::setAgentTrust, &AppSettings::agentTrustChanged);
    return choices;
}

} // namespace

QWidget *PreferencesView::terminalTab()
{
    auto *form = new PreferencesForm;
    AppSettings &s = m_settings;
    PreferencesGroup &drawing = form->addGroup();
    drawing.addWidget(toggle(s, QStringLiteral("terminalUsesMetalRenderer"), tr("Draw on the GPU"),
                             &AppSettings::terminalUsesMetalRenderer, &AppSettings::setTerminalUsesMetalRenderer,
                             &AppSettings::terminalUsesMetalRendererChanged));
    drawing.addWidget(PreferencesGroup::footnote(
        tr("The terminal draws in software, laying out every visible row again on each frame. Drawing on the GPU is "
           "not part of Halvenor for Linux yet: the switch is kept, and has no effect here until it is.")));

    PreferencesGroup &fallback = form->addGroup();
    fallback.addWidget(PreferencesGroup::footnote(
        tr("Should drawing on the GPU not start, the terminal keeps drawing in software and says so below rather "
           "than failing quietly.")));
    // The footnote above says that the message appears below, so the note has to stay after it in
    // this group.
    fallback.addWidget(rendererNote(s));

    PreferencesGroup &placement = form->addGroup();
    placement.addWidget(toggle(s, QStringLiteral("terminalBetweenSidePanels"), tr("Keep side panels beside the terminal"),
                               &AppSettings::terminalBetweenSidePanels, &AppSettings::setTerminalBetweenSidePanels,
                               &AppSettings::terminalBetweenSidePanelsChanged));
    placement.addWidget(PreferencesGroup::footnote(
        tr("When on, the side panels keep their full height and the terminal fits only under the editor. When off, "
           "the terminal spans the full window width under everything, including the panels.")));

    form->addGroup(tr("Model Proxy")).addWidget(new ModelProxyPreferences(s, ProxySupervisor::shared()));
    return form;
}

QWidget *PreferencesView::agentTab()
{
    auto *form = new PreferencesForm;
    AppSettings &s = m_settings;
    PreferencesGroup &choice = form->addGroup();
    auto *label = new QLabel(tr("Claude may:"));
    // Aligned to the top so that the label stands beside the first radio button and not halfway
    // down the column.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    choice.addRow(label, trustChoice(s));
    QLabel *summary = PreferencesGroup::footnote(QString());
    summary->setObjectName(QStringLiteral("agentTrust.summary"));
    choice.addWidget(summary);

    PreferencesGroup &detail = form->addGroup();
    QLabel *explanation = PreferencesGroup::footnote(QString());
    explanation->setObjectName(QStringLiteral("agentTrust.detail"));
    detail.addWidget(explanation);
    detail.addWidget(PreferencesGroup::quietNote(tr("Takes effect the next time Claude starts.")));
    // One callback writes both labels, so the summary and the detail cannot describe different
    // levels. It holds them as plain pointers, which relies on both belonging to the same form.
    follow(s, &AppSettings::agentTrustChanged, summary, [&s, summary, explanation] {
        summary->setText(trustSummary(s.agentTrust()));
        explanation->setText(trustDetail(s.agentTrust()));
    });
    return form;
}
