/*
 * Builds the card that asks about one tool request and hands the answer to one of two callbacks.
 * The constructor lays out the question, then the target if there is one, then either the patch or
 * the summary, then the buttons. For a patch, makePatchView creates the scroll box and showLines
 * fills it, first with a limited number of rows and without a limit after "Show All". Parsing is
 * left to UnifiedDiff; patchLines turns its rows into prefixed, coloured text that
 * ApprovalPatchLines paints.
 */
#include "Views/Agent/ApprovalCard.h"

#include "Core/Diff/UnifiedDiff.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/ColourWithAlpha.h"
#include "Views/StatusBar/StatusBarStyle.h"
#include "Views/Terminal/TerminalElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using AgentViewText::Emphasis;
using LineColour = ApprovalCard::LineColour;

namespace {

const QString cardToolPrefix = QStringLiteral("mcp__halvenor__");
const QColor cardRemovedColour(0xff, 0x3b, 0x30);
const QColor cardAddedColour(0x28, 0xcd, 0x41);
constexpr qreal cardBandOpacity = 0.1;
constexpr qreal cardTintOpacity = 0.08;
constexpr int patchLineInset = 4;

// For clear the result is an invalid QColor, which paintEvent takes to mean no band and text in
// the secondary colour.
QColor patchColourOf(LineColour colour)
{
    switch (colour) {
    case LineColour::red:
        return cardRemovedColour;
    case LineColour::green:
        return cardAddedColour;
    case LineColour::clear:
        break;
    }
    return {};
}

QFont patchLineFont()
{
    return AgentViewText::monospaced(10);
}

// The diff lines, one monospaced line each, cut at the end; removed and added lines on faint
// bands of their colour across the whole width.
class ApprovalPatchLines : public QWidget {
public:
    explicit ApprovalPatchLines(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("patchLines"));
        // Set before any lines arrive, because lineHeight() measures this font and the widget's
        // height is computed from it.
        setFont(patchLineFont());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setLines(QList<ApprovalCard::PatchLine> lines)
    {
        m_lines = std::move(lines);
        // The fixed height is what gives the scroll box its range: 62 lines of 13 pixels make 806.
        // The explicit update covers a new list of the same length, where the size does not
        // change.
        setFixedHeight(int(m_lines.size()) * lineHeight());
        update();
    }
    // The width is a fixed hint that does not depend on the text, so a long line does not widen
    // the card.
    QSize sizeHint() const override { return {120, int(m_lines.size()) * lineHeight()}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const int height = lineHeight();
        const QColor secondary = AgentViewText::colour(*this, Emphasis::secondary);
        const qsizetype first = std::max(0, event->rect().top() / height);
        const qsizetype last = std::min<qsizetype>(m_lines.size() - 1, event->rect().bottom() / height);
        for (qsizetype index = first; index <= last; ++index) {
            const ApprovalCard::PatchLine &line = m_lines.at(index);
            const QRect band(0, int(index) * height, width(), height);
            const QColor colour = patchColourOf(line.colour);
            if (colour.isValid())
                painter.fillRect(band, withAlpha(colour, cardBandOpacity));
            painter.setPen(colour.isValid() ? colour : secondary);
            const QRect text = band.adjusted(patchLineInset, 0, -patchLineInset, 0);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        }
    }

private:
    int lineHeight() const { return fontMetrics().height(); }

    QList<ApprovalCard::PatchLine> m_lines;
};

// The scroll box of the diff on a rounded text-background.
class ApprovalPatchBox : public QScrollArea {
public:
    ApprovalPatchBox()
    {
        setObjectName(QStringLiteral("patchBox"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setMaximumHeight(ApprovalCard::patchBoxHeight);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        // Short diffs get a box of their own height plus two pixels, and longer ones stop at the
        // maximum: 5 lines of 13 pixels give 67, while 70 lines give 220.
        const int lines = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(lines + 2, ApprovalCard::patchBoxHeight)};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A scroll area receives the paint events of its viewport here, so the painter has to be
        // opened on the viewport and not on the box itself.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(viewport()->rect()), 4, 4);
        QScrollArea::paintEvent(event);
    }
};

QLabel *cardSecondaryText(const QString &text)
{
    auto *label = new QLabel(text);
    // Text from the request is shown character for character; without this, QLabel would render
    // anything that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AgentViewText::monospaced(10));
    AgentViewText::tint(*label, Emphasis::secondary);
    return label;
}

} // namespace

QString ApprovalCard::shownToolName(const QString &toolName)
{
    // The match is case-sensitive and at the start alone. Other names come back unchanged, and a
    // name that is just the prefix gives an empty string.
    return toolName.startsWith(cardToolPrefix) ? toolName.mid(cardToolPrefix.size()) : toolName;
}

QList<ApprovalCard::PatchLine> ApprovalCard::patchLines(const QString &patch, qsizetype limit, qsizetype *rowCount)
{
    // The whole patch is parsed whatever the limit, so rowCount is the full number of rows even
    // when the limit is 0.
    const std::vector<DiffRow> rows = UnifiedDiff::rows(patch);
    if (rowCount)
        *rowCount = qsizetype(rows.size());
    const auto side = [](const std::optional<DiffLine> &line) { return line ? line->text : QString(); };
    QList<PatchLine> lines;
    // The limit counts rows, not lines: a context row, a changed row and an added row are three
    // rows but give four lines.
    for (qsizetype index = 0; index < qsizetype(rows.size()) && index < limit; ++index) {
        const DiffRow &row = rows.at(size_t(index));
        switch (row.kind) {
        case DiffRow::Kind::context:
            lines.append({u' ' + side(row.left), LineColour::clear});
            break;
        case DiffRow::Kind::removed:
            lines.append({u'-' + side(row.left), LineColour::red});
            break;
        case DiffRow::Kind::added:
            lines.append({u'+' + side(row.right), LineColour::green});
            break;
        case DiffRow::Kind::changed:
            lines.append({u'-' + side(row.left), LineColour::red});
            lines.append({u'+' + side(row.right), LineColour::green});
            break;
        // A gap has no text of its own, but it counts as a row towards the limit and in rowCount.
        case DiffRow::Kind::gap:
            lines.append({QStringLiteral(" \u22ef"), LineColour::clear});
            break;
        }
    }
    return lines;
}

// Both callbacks must be set, since the buttons call them unchecked and an empty std::function
// throws.
ApprovalCard::ApprovalCard(const AgentApprovalRequest &request, std::function<void()> approve, std::function<void()> deny,
                           QWidget *parent)
    : QWidget(parent), m_request(request), m_approveAction(std::move(approve)), m_denyAction(std::move(deny))
{
    setObjectName(QStringLiteral("approvalCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *hand = new QLabel;
    hand->setObjectName(QStringLiteral("symbol:hand.raised"));
    m_question = new QLabel(tr("Allow %1?").arg(shownToolName(request.toolName)));
    m_question->setObjectName(QStringLiteral("approvalQuestion"));
    m_question->setTextFormat(Qt::PlainText);
    QFont callout = AgentViewText::callout(font());
    callout.setWeight(QFont::Medium);
    m_question->setFont(callout);
    // Measured after setFont, so that the symbol is as high as the question's own line.
    const int side = m_question->fontMetrics().height();
    AgentViewText::tint(*hand, Emphasis::attention, QStringLiteral("hand.raised"), side);
    header->addWidget(hand);
    header->addWidget(m_question, 1);
    column->addLayout(header);

    if (request.target) {
        m_target = new TerminalElidedLabel(Qt::ElideMiddle);
        m_target->setObjectName(QStringLiteral("approvalTarget"));
        m_target->setFont(AgentViewText::monospaced(10));
        AgentViewText::tint(*m_target, Emphasis::secondary);
        m_target->setFullText(*request.target);
        // Ignoring the width hint lets a long target shrink to the card's width, where it is cut
        // in the middle and keeps both ends readable.
        m_target->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(m_target);
    }
    // A patch takes precedence: when the request has both, no summary is made and summary() stays
    // null.
    if (request.patch) {
        column->addWidget(makePatchView(*request.patch));
    } else if (!request.summary.isEmpty()) {
        m_summary = cardSecondaryText(request.summary);
        m_summary->setObjectName(QStringLiteral("approvalSummary"));
        m_summary->setWordWrap(true);
        // At most four lines high; the rest of a longer summary is cut off.
        m_summary->setMaximumHeight(4 * m_summary->fontMetrics().lineSpacing());
        m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(m_summary);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_allow = new QPushButton(tr("Allow"));
    m_allow->setObjectName(QStringLiteral("Allow"));
    // Shown as the default: Return in the panel answers with it.
    m_allow->setDefault(true);
    m_deny = new QPushButton(tr("Deny"));
    m_deny->setObjectName(QStringLiteral("Deny"));
    buttons->addWidget(m_allow);
    buttons->addWidget(m_deny);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_allow, &QPushButton::clicked, this, [this] { allow(); });
    connect(m_deny, &QPushButton::clicked, this, [this] { m_denyAction(); });
}

QWidget *ApprovalCard::makePatchView(const QString &patch)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_box = new ApprovalPatchBox;
    auto *lines = new ApprovalPatchLines;
    m_linesView = lines;
    m_box->setWidget(lines);
    column->addWidget(m_box);

    qsizetype rowCount = 0;
    // A limit of 0 makes no lines and is used just to learn the row count.
    static_cast<void>(patchLines(patch, 0, &rowCount));
    // With 75 rows the note says 15 more; with exactly 60 neither the note nor the button is made.
    if (rowCount > shownRows) {
        auto *more = new QHBoxLayout;
        more->setSpacing(8);
        m_more = cardSecondaryText(tr("… %n more rows", nullptr, int(rowCount - shownRows)));
        m_more->setObjectName(QStringLiteral("moreRows"));
        m_showAll = new QPushButton(tr("Show All"));
        m_showAll->setObjectName(QStringLiteral("Show All"));
        m_showAll->setFlat(true);
        m_showAll->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
        m_showAll->setCursor(Qt::PointingHandCursor);
        more->addWidget(m_more);
        more->addWidget(m_showAll);
        more->addStretch();
        column->addLayout(more);
        connect(m_showAll, &QPushButton::clicked, this, [this] {
            showLines(std::numeric_limits<qsizetype>::max());
            // Hidden rather than deleted, so the pointers that moreRows() and showAll() return
            // stay valid.
            m_more->hide();
            m_showAll->hide();
        });
    }
    // Comes last because showLines uses both m_box and m_linesView.
    showLines(shownRows);
    return holder;
}

void ApprovalCard::showLines(qsizetype limit)
{
    // Reads the stored request, so it may be called only when that has a patch. The list is built
    // again from the first row and replaces the earlier one, which is why nothing is doubled on
    // "Show All".
    m_lines = patchLines(*m_request.patch, limit);
    // The cast holds because makePatchView, the one place that sets m_linesView, stores an
    // ApprovalPatchLines there.
    static_cast<ApprovalPatchLines *>(m_linesView)->setLines(m_lines);
    // The box's size hint depends on the number of lines, and this makes the surrounding layout
    // ask for it again.
    m_box->updateGeometry();
}

void ApprovalCard::allow()
{
    // The button's click comes through here as well, so both ways of allowing run the same action.
    m_approveAction();
}

void ApprovalCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The palette is read at each paint, so the band follows a change of appearance without a
    // stored colour.
    painter.fillRect(rect(), withAlpha(StatusBarStyle::attention(palette()), cardTintOpacity));
}
