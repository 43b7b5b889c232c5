/*
 * Builds a sheet over a chooser that holds all the state: which file types open here, which are
 * ticked, and how far an apply has got. The widgets are made once, in the constructor. From then
 * on a click only calls the chooser, and its changed signal leads to showState, which writes the
 * chooser's state back into the same widgets. Rows are matched to the chooser's by id, so they
 * have to be built before showState first runs.
 */
#include "Views/DefaultEditorSheet.h"

#include "Core/DefaultEditor/DefaultEditorChooser.h"
#include "Views/SheetHost.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Plain text keeps a "<" or "&" in the words from being read as markup. At a scale of 1.0 no font
// is set, so the label goes on following the font it inherits.
QLabel *text(const QString &words, QPalette::ColorRole role = QPalette::WindowText, double scale = 1.0)
{
    auto *label = new QLabel(words);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(role);
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    return label;
}

constexpr double sheetCalloutScale = 0.92;
constexpr double sheetCaptionScale = 0.85;

// A secondary text: the placeholder colour is the palette's quieter text.
QLabel *secondary(const QString &words, double scale)
{
    return text(words, QPalette::PlaceholderText, scale);
}

// {"txt", "md"} becomes ".txt .md"; an empty list gives an empty string.
QString dotted(const QStringList &extensions)
{
    QStringList shown;
    for (const QString &extension : extensions)
        shown.append(QLatin1Char('.') + extension);
    return shown.join(QLatin1Char(' '));
}

} // namespace

DefaultEditorSheet::DefaultEditorSheet(std::unique_ptr<DefaultEditorChooser> chooser, std::function<void()> dismiss,
                                       QWidget *parent)
    : QWidget(parent), m_chooser(std::move(chooser)), m_dismiss(std::move(dismiss)),
      m_looking(secondary(tr("Looking up which applications open these types now…"), sheetCalloutScale)),
      m_spinner(new QProgressBar), m_footerText(secondary(QString(), sheetCalloutScale)), m_stop(new QPushButton(tr("Stop"))),
      m_close(new QPushButton(tr("Close"))), m_apply(new QPushButton)
{
    setObjectName(QStringLiteral("defaultEditorSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);

    QLabel *title = text(tr("Open Files in Halvenor"));
    QFont headline = title->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.25);
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(secondary(tr("Most of the languages Halvenor reads already open in it from the file manager. "
                                   "These are the file types another app has claimed. Each type you tick is set as "
                                   "your own default, one after another."),
                                sheetCalloutScale));
    column->addSpacing(12);
    // An empty reason means the choice can be offered. Otherwise no rows are made: m_rows stays
    // empty and m_list null, which showState has to cope with.
    if (const QString reason = m_chooser->unavailableReason(); reason.isEmpty()) {
        column->addWidget(m_looking);
        column->addWidget(rowList(), 1);
    } else {
        QLabel *explanation = text(reason, QPalette::WindowText, sheetCalloutScale);
        explanation->setObjectName(QStringLiteral("unavailable"));
        column->addWidget(explanation);
        column->addStretch(1);
        m_looking->hide();
    }
    column->addSpacing(10);
    column->addWidget(secondary(tr("To change a single type, open the Properties of a file of that type in your file "
                                   "manager and choose the application under Open With."),
                                sheetCaptionScale));
    column->addSpacing(12);
    column->addLayout(footer());

    // The signal reports later changes only, so the first state is put in by hand. Until then the
    // Apply button has no title and the rows have no status.
    connect(m_chooser.get(), &DefaultEditorChooser::changed, this, &DefaultEditorSheet::showState);
    showState();
}

// Defined here because the header only forward-declares the chooser, and the unique_ptr needs the
// complete type to delete it.
DefaultEditorSheet::~DefaultEditorSheet() = default;

DefaultEditorSheet *DefaultEditorSheet::present()
{
    return present(DefaultEditorChooser::forThisInstallation());
}

// The lambda takes the chooser and the result by reference and moves the chooser out, so it has to
// run at most once and before SheetHost::present returns. The result is null if it was not run.
DefaultEditorSheet *DefaultEditorSheet::present(std::unique_ptr<DefaultEditorChooser> chooser)
{
    DefaultEditorSheet *shown = nullptr;
    SheetHost::present(size, [&](const SheetHost::Dismiss &dismiss) {
        shown = new DefaultEditorSheet(std::move(chooser), dismiss);
        return shown;
    });
    return shown;
}

QWidget *DefaultEditorSheet::rowList()
{
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(10);
    // The rows are made only here, so a row the chooser gained later would have no view.
    for (int index = 0; index < m_chooser->rows().size(); ++index)
        rows->addWidget(rowView(index));
    rows->addStretch();
    auto *scroller = new QScrollArea;
    scroller->setWidget(content);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    // The content is kept rather than the scroller, so that disabling it during an apply leaves
    // the list scrollable.
    m_list = content;
    return scroller;
}

QWidget *DefaultEditorSheet::rowView(int index)
{
    const DefaultEditorChooser::RowState &state = m_chooser->rows().at(index);
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *box = new QCheckBox(state.row.group.title);
    box->setObjectName(QStringLiteral("row.") + state.id());
    column->addWidget(box);

    auto *details = new QVBoxLayout;
    // Under the title, past the checkbox's square.
    details->setContentsMargins(box->iconSize().width() + 10, 0, 0, 0);
    details->setSpacing(2);
    QLabel *extensions = secondary(dotted(state.row.extensions), sheetCaptionScale);
    // The fixed-width font takes the size the label already has, so the caption scale is not
    // applied twice.
    extensions->setFont([&] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(extensions->font().pointSizeF());
        return fixed;
    }());
    details->addWidget(extensions);
    QLabel *status = secondary(QString(), sheetCaptionScale);
    details->addWidget(status);
    // The label is made even when the group has no note; showState then keeps it hidden.
    QLabel *note = secondary(state.row.group.note.value_or(QString()), sheetCaptionScale);
    details->addWidget(note);
    column->addLayout(details);

    const QString id = state.id();
    // Listens to clicked, not toggled: setChecked in showState does not emit clicked, so showing
    // the state never writes back to the chooser. The id is copied because the lambda outlives the
    // reference to the row.
    connect(box, &QCheckBox::clicked, this, [this, id](bool on) { m_chooser->setSelected(id, on); });
    m_rows.append(RowViews{id, box, status, note});
    return view;
}

QLayout *DefaultEditorSheet::footer()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_spinner->setMaximumWidth(90);
    m_spinner->setTextVisible(false);
    m_footerText->setObjectName(QStringLiteral("footerText"));
    row->addWidget(m_spinner);
    row->addWidget(m_footerText, 1);
    row->addSpacing(8);
    row->addWidget(m_stop);
    row->addWidget(m_close);
    row->addWidget(m_apply);
    // A disabled button ignores its shortcut, so Escape does nothing while showState has Close
    // disabled.
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    m_close->setAutoDefault(false);
    m_stop->setAutoDefault(false);
    m_apply->setAutoDefault(true);
    m_apply->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] { m_dismiss(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_chooser->cancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { m_chooser->apply(); });
    return row;
}

// Sets every changing part from the chooser, whatever was shown before, so it can be called at any
// time once the rows and footer exist.
void DefaultEditorSheet::showState()
{
    const DefaultEditorChooser &chooser = *m_chooser;
    const bool applying = chooser.progress().has_value();
    for (const RowViews &views : m_rows) {
        // The result is used without a check: the chooser has to keep every row the sheet was
        // built with, though their order may change.
        const auto state = std::find_if(chooser.rows().cbegin(), chooser.rows().cend(),
                                        [&](const DefaultEditorChooser::RowState &row) { return row.id() == views.id; });
        views.box->setChecked(chooser.isTicked(*state));
        views.box->setEnabled(!state->isDone() && !chooser.isLooking());
        if (state->isDone()) {
            views.status->setText(tr("Already opens in Halvenor"));
            QPalette green = views.status->palette();
            // The label draws with the PlaceholderText role, so that is the colour to replace; a
            // new WindowText would not show.
            green.setColor(QPalette::PlaceholderText, QColor(0x2E, 0x9E, 0x44));
            views.status->setPalette(green);
        } else if (!state->opensHere.isEmpty()) {
            // With 2 of a row's 5 types opening here this reads "2 of 5 types…". The sheet's
            // palette is put back in case the row was green before. With none, the old text stays
            // but the label is hidden below.
            views.status->setText(tr("%1 of %2 types already open in Halvenor")
                                      .arg(state->opensHere.size())
                                      .arg(state->row.types.size()));
            views.status->setPalette(palette());
        }
        views.status->setVisible(!state->opensHere.isEmpty());
        views.note->setVisible(state->row.group.note && !state->isDone());
    }
    if (m_list)
        m_list->setEnabled(!applying);
    m_looking->setVisible(chooser.isLooking() && !applying);

    m_spinner->setVisible(applying);
    m_stop->setVisible(applying);
    if (applying) {
        // With 3 of 8 done the bar stands at 3 in a range of 0 to 8. A total of 0 would make it a
        // busy indicator.
        m_spinner->setRange(0, chooser.progress()->total);
        m_spinner->setValue(chooser.progress()->done);
        m_footerText->setText(
            tr("Setting defaults… %1 of %2").arg(chooser.progress()->done).arg(chooser.progress()->total));
    } else {
        m_footerText->setText(chooser.outcome().value_or(QString()));
    }
    // With nothing pending Apply is disabled but still gets its title. During an apply Close is
    // disabled too, which leaves Stop as the footer's one working button.
    const qsizetype pending = chooser.pendingTypes().size();
    m_apply->setText(DefaultEditorChooser::applyTitle(pending));
    m_apply->setEnabled(pending > 0 && !applying);
    m_close->setEnabled(!applying);
}
