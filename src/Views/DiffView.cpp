/*
 * Keeps a side-by-side list and its merge header in step with a document's unified-diff text.
 * Edits schedule a reparse, which turns the text into rows for the list, clamps the current block
 * and refreshes the header. Steps from the header and clicks in the list both end in setCurrent,
 * which holds the one index that both children display. Merges go out through the callbacks in
 * m_merging, and their outcome returns as an edit of the text rather than as a direct update here.
 */
#include "Views/DiffView.h"

#include "Core/Diff/UnifiedDiff.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Views/DiffRowsView.h"
#include "Views/DiffViewHeader.h"

#include <QFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

DiffView::DiffView(EditorDocument &document, Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_document(&document),
      m_workspace(workspace),
      m_header(new DiffViewHeader(this)),
      m_divider(new QFrame(this)),
      m_list(new DiffRowsView(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    column->addWidget(m_divider);
    column->addWidget(m_list, 1);

    connect(m_header, &DiffViewHeader::upRequested, this, [this] { setCurrent(m_current - 1); });
    connect(m_header, &DiffViewHeader::downRequested, this, [this] { setCurrent(m_current + 1); });
    connect(m_header, &DiffViewHeader::mergeRequested, this, &DiffView::merge);
    connect(m_list, &DiffRowsView::blockClicked, this, &DiffView::setCurrent);
    connect(m_list, &DiffRowsView::arrowClicked, this, [this](qsizetype block, const QString &direction) {
        // Selected first, since the merge may change the text and with it the block numbering.
        setCurrent(block);
        mergeBlock(block, direction);
    });
    // Edits come in bursts (a plug-in replacing the text): one reading per event-loop turn.
    connect(&document.textStorage(), &TextStorage::didProcessEditing, this, &DiffView::scheduleReparse);
    // Queued, so the settings are applied in a later event-loop turn and not inside the code that
    // changed them.
    connect(&AppSettings::shared(), &AppSettings::changed, this, &DiffView::applySettings, Qt::QueuedConnection);
    applySettings();
    reparse();
}

void DiffView::setMerging(Merging merging)
{
    m_merging = std::move(merging);
    m_list->setOffersMerges(offersMerges());
    refreshHeader();
}

// The order matters: calling an empty std::function throws, so isOffered is tested before it is
// called. The answer is asked for anew on each call and can change between calls.
bool DiffView::offersMerges() const
{
    return m_document && m_document->origin().isVirtual() && m_merging.isOffered && m_merging.isOffered();
}

qsizetype DiffView::blockCount() const
{
    return m_list->blockCount();
}

// Out-of-range requests are clamped, so stepping past either end does nothing, and without blocks
// the index is 0. Choosing the block that is already current returns early and does not scroll
// back to it.
void DiffView::setCurrent(qsizetype block)
{
    const qsizetype clamped = std::clamp<qsizetype>(block, 0, std::max<qsizetype>(blockCount() - 1, 0));
    if (clamped == m_current)
        return;
    m_current = clamped;
    m_list->setCurrent(m_current);
    refreshHeader();
    m_list->scrollToBlock(m_current);
}

void DiffView::scheduleReparse()
{
    if (m_reparseScheduled)
        return;
    m_reparseScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before reading, so an edit made during the reparse can schedule another.
        m_reparseScheduled = false;
        reparse();
    });
}

void DiffView::reparse()
{
    if (!m_document)
        return;
    const QString text = m_document->textStorage().string();
    // m_hasRead lets the first reading through whatever the text is; later ones are skipped when
    // the text is unchanged.
    if (m_hasRead && text == m_seenText)
        return;
    m_hasRead = true;
    m_seenText = text;
    m_list->setRows(UnifiedDiff::rows(text));
    m_list->setOffersMerges(offersMerges());
    // Only ever lowered, so the current block survives a refresh while it still exists.
    setCurrent(std::min(m_current, std::max<qsizetype>(blockCount() - 1, 0)));
    // Needed even after setCurrent, which returns early when the index is the same although the
    // block count may have changed, as from 3 of 5 to 3 of 4.
    refreshHeader();
}

void DiffView::refreshHeader()
{
    // The position is set below even while the header is hidden, so it is right once shown.
    const bool shown = offersMerges() && blockCount() >= 1;
    m_header->setVisible(shown);
    m_divider->setVisible(shown);
    m_header->setPosition(m_current, blockCount());
}

void DiffView::applySettings()
{
    m_list->applySettings();
    m_header->applySettings();
    QPalette colours = m_divider->palette();
    // A plain horizontal-line frame is drawn in the WindowText colour.
    colours.setColor(QPalette::WindowText, AppSettings::shared().currentTheme().indentGuide);
    m_divider->setPalette(colours);
}

void DiffView::merge(const QString &direction)
{
    mergeBlock(m_current, direction);
}

// An empty result means success and a text means failure. The rows are not touched here; they
// follow when the document's text changes.
void DiffView::mergeBlock(qsizetype block, const QString &direction)
{
    if (!offersMerges() || blockCount() < 1 || !m_merging.merge)
        return;
    if (const std::optional<QString> failure = m_merging.merge(block, direction))
        m_workspace.presentError(*failure);
}
