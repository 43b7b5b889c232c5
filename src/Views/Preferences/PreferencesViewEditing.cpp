/*
 * Builds the Experience and Editing tabs from controls that work on the store directly. Presets
 * and steppers only call setters; what is then seen, such as a ticked box or the tab width, comes
 * from the setting's change signal and not from the click. Most plain options are checkboxes bound
 * one by one, and those of the Editing tab come from a table that also fixes their order. Widgets
 * are made without a parent and get one when the layout holding them is installed in the form.
 */
#include "Views/Preferences/PreferencesView.h"

#include "Views/Preferences/PreferencesBinding.h"
#include "Views/Preferences/PreferencesForm.h"
#include "Views/Preferences/PreferencesGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace PreferencesBinding;

// Two push buttons that hold no state of their own: neither stays down or shows which preset is in
// force. The checkboxes for the same two settings, further down the tab, show the result of a
// click.
QWidget *presets(AppSettings &settings)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    auto *inWindow = new QPushButton(PreferencesView::tr("Find Bar and Full Sidebar"));
    inWindow->setObjectName(QStringLiteral("preset.inWindow"));
    auto *simple = new QPushButton(PreferencesView::tr("Find Dialog and Simple Sidebar"));
    simple->setObjectName(QStringLiteral("preset.simple"));
    row->addWidget(inWindow);
    row->addWidget(simple);
    row->addStretch();
    column->addLayout(row);
    column->addWidget(PreferencesGroup::secondary(PreferencesView::tr("Choose a starting point, then mix the options below.")));
    // Each assignment goes through its own setter, so each is kept on its own.
    QObject::connect(inWindow, &QPushButton::clicked, &settings, [&settings] {
        // Both presets set the same two settings, one to false and the other to true. A setting
        // added to one of them has to be added to the other, or switching between presets would
        // leave it as it was.
        settings.setUseFindDialog(false);
        settings.setSimpleSidebar(false);
    });
    QObject::connect(simple, &QPushButton::clicked, &settings, [&settings] {
        settings.setUseFindDialog(true);
        settings.setSimpleSidebar(true);
    });
    return holder;
}

// Only the look and the name are set here; the caller connects the click.
QToolButton *stepButton(Qt::ArrowType arrow, const QString &name)
{
    auto *button = new QToolButton;
    button->setArrowType(arrow);
    button->setObjectName(name);
    button->setAutoRaise(false);
    return button;
}

// "Tab width: 4" and a stepper that moves it by one within 1 to 16.
void addTabWidth(AppSettings &settings, PreferencesGroup &group)
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("tabWidth"));
    auto *stepper = new QWidget;
    auto *row = new QHBoxLayout(stepper);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QToolButton *down = stepButton(Qt::DownArrow, QStringLiteral("tabWidth.down"));
    QToolButton *up = stepButton(Qt::UpArrow, QStringLiteral("tabWidth.up"));
    row->addWidget(down);
    row->addWidget(up);
    // Runs once right away, so the label and both buttons must exist by now. The connection lasts
    // as long as the label, and the buttons it also touches sit in the same row and go away with
    // the same group.
    follow(settings, &AppSettings::tabWidthChanged, label, [&settings, label, down, up] {
        label->setText(PreferencesView::tr("Tab width: %1").arg(settings.tabWidth()));
        // Each button is disabled at its own end of the range: at 1 only "up" works, at 16 only
        // "down".
        down->setEnabled(settings.tabWidth() > AppSettings::minimumTabWidth);
        up->setEnabled(settings.tabWidth() < AppSettings::maximumTabWidth);
    });
    // The connections below copy this lambda, because the local one is gone once the function
    // returns. What the copies hold is a reference to the settings, which is also the receiver of
    // both connections.
    const auto step = [&settings](qint64 by) {
        // The sum is limited before it is stored, so a step never leaves the range even from a
        // value outside it: a stored 20 stepped down gives 19, which becomes 16. The explicit
        // qint64 gives all three arguments one type, as std::clamp needs.
        settings.setTabWidth(std::clamp<qint64>(settings.tabWidth() + by, AppSettings::minimumTabWidth,
                                                AppSettings::maximumTabWidth));
    };
    QObject::connect(down, &QToolButton::clicked, &settings, [step] { step(-1); });
    QObject::connect(up, &QToolButton::clicked, &settings, [step] { step(1); });
    // The label is passed as a widget, not as text, because its wording changes with the setting.
    group.addRow(label, stepper);
}

// The Editing tab's checkboxes under the tab width, in their order.
const BooleanSetting editingToggles[] = {
    {"insertSpacesForTabs", QT_TRANSLATE_NOOP("PreferencesView", "Insert spaces instead of tabs"),
     &AppSettings::insertSpacesForTabs, &AppSettings::setInsertSpacesForTabs, &AppSettings::insertSpacesForTabsChanged},
    {"autoIndent", QT_TRANSLATE_NOOP("PreferencesView", "Auto-indent new lines"), &AppSettings::autoIndent,
     &AppSettings::setAutoIndent, &AppSettings::autoIndentChanged},
    {"autoCloseBrackets", QT_TRANSLATE_NOOP("PreferencesView", "Auto-close brackets and quotes"),
     &AppSettings::autoCloseBrackets, &AppSettings::setAutoCloseBrackets, &AppSettings::autoCloseBracketsChanged},
    {"highlightMatchingBrackets", QT_TRANSLATE_NOOP("PreferencesView", "Highlight matching brackets"),
     &AppSettings::highlightMatchingBrackets, &AppSettings::setHighlightMatchingBrackets,
     &AppSettings::highlightMatchingBracketsChanged},
    {"highlightCurrentLine", QT_TRANSLATE_NOOP("PreferencesView", "Highlight the current line"),
     &AppSettings::highlightCurrentLine, &AppSettings::setHighlightCurrentLine,
     &AppSettings::highlightCurrentLineChanged},
    {"showIndentGuides", QT_TRANSLATE_NOOP("PreferencesView", "Show indent guides"), &AppSettings::showIndentGuides,
     &AppSettings::setShowIndentGuides, &AppSettings::showIndentGuidesChanged},
    {"showDocumentMap", QT_TRANSLATE_NOOP("PreferencesView", "Show document map"), &AppSettings::showDocumentMap,
     &AppSettings::setShowDocumentMap, &AppSettings::showDocumentMapChanged},
    {"showLineNumbers", QT_TRANSLATE_NOOP("PreferencesView", "Show line numbers"), &AppSettings::showLineNumbers,
     &AppSettings::setShowLineNumbers, &AppSettings::showLineNumbersChanged},
    {"showInvisibles", QT_TRANSLATE_NOOP("PreferencesView", "Show whitespace and end of line"),
     &AppSettings::showInvisibles, &AppSettings::setShowInvisibles, &AppSettings::showInvisiblesChanged},
    {"wordWrap", QT_TRANSLATE_NOOP("PreferencesView", "Word wrap"), &AppSettings::wordWrap, &AppSettings::setWordWrap,
     &AppSettings::wordWrapChanged},
    {"showWrapIndicators", QT_TRANSLATE_NOOP("PreferencesView", "Show where wrapped lines break"),
     &AppSettings::showWrapIndicators, &AppSettings::setShowWrapIndicators, &AppSettings::showWrapIndicatorsChanged},
    {"virtualSpace", QT_TRANSLATE_NOOP("PreferencesView", "Let the caret go past the end of a line"),
     &AppSettings::virtualSpace, &AppSettings::setVirtualSpace, &AppSettings::virtualSpaceChanged},
    {"completeWhileTyping", QT_TRANSLATE_NOOP("PreferencesView", "Complete words while typing"),
     &AppSettings::completeWhileTyping, &AppSettings::setCompleteWhileTyping, &AppSettings::completeWhileTypingChanged},
    {"spellCheckProse", QT_TRANSLATE_NOOP("PreferencesView", "Check spelling in prose files (text, Markdown, LaTeX)"),
     &AppSettings::spellCheckProse, &AppSettings::setSpellCheckProse, &AppSettings::spellCheckProseChanged},
};

} // namespace

// Each footnote is added right after the checkbox it explains, as position is all that ties the
// two together.
QWidget *PreferencesView::experienceTab()
{
    auto *form = new PreferencesForm;
    form->addGroup(tr("Presets")).addWidget(presets(m_settings));

    PreferencesGroup &search = form->addGroup(tr("Search"));
    search.addWidget(toggle(m_settings, QStringLiteral("useFindDialog"), tr("Use a floating Find and Replace dialog"),
                            &AppSettings::useFindDialog, &AppSettings::setUseFindDialog,
                            &AppSettings::useFindDialogChanged));
    search.addWidget(PreferencesGroup::footnote(
        tr("With this on, Find and Replace opens as a separate dialog over the window. When off, Find in Files uses "
           "the sidebar and Find/Replace appears at the top-right of the active editor.")));

    PreferencesGroup &sidebar = form->addGroup(tr("Left sidebar"));
    sidebar.addWidget(toggle(m_settings, QStringLiteral("simpleSidebar"), tr("Use a simpler sidebar"),
                             &AppSettings::simpleSidebar, &AppSettings::setSimpleSidebar,
                             &AppSettings::simpleSidebarChanged));
    sidebar.addWidget(PreferencesGroup::footnote(
        tr("Shows folders, open files and search results. Hides bookmarks, functions, Vault and plugin panels such "
           "as Git.")));

    // Added to the form and not to a group, since it speaks for the whole tab.
    form->addWidget(PreferencesGroup::footnote(tr("Changes apply immediately and are remembered between launches.")));
    return form;
}

QWidget *PreferencesView::editingTab()
{
    auto *form = new PreferencesForm;
    PreferencesGroup &group = form->addGroup();
    addTabWidth(m_settings, group);
    AppSettings &s = m_settings;
    // The loop fills these two in so that they can be enabled and disabled afterwards. Both
    // settings must stay in the table: without its entry a pointer would remain null and be used
    // below.
    QCheckBox *indicators = nullptr;
    QCheckBox *virtualSpace = nullptr;
    for (const BooleanSetting &setting : editingToggles) {
        // The context must be the one the table's labels are marked with, or their translations
        // would not be found.
        QCheckBox *box = toggle(s, setting, "PreferencesView");
        group.addWidget(box);
        // Entries are recognised by their getter, so the table can be reordered without touching
        // this loop.
        if (setting.get == &AppSettings::showWrapIndicators)
            indicators = box;
        else if (setting.get == &AppSettings::virtualSpace)
            virtualSpace = box;
    }
    // Never both: wrapped lines have no end to go past.
    follow(s, &AppSettings::wordWrapChanged, indicators, [&s, indicators, virtualSpace] {
        // With word wrap on, the wrap marks can be chosen and the caret option is greyed out; with
        // it off, the reverse. Only the enabled state changes: a ticked box stays ticked while
        // greyed out, and its setting keeps its value.
        indicators->setEnabled(s.wordWrap());
        virtualSpace->setEnabled(!s.wordWrap());
    });
    return form;
}
