/*
 * Shows a notice's lines in a tinted strip with a dismiss button; follow() copies the lines into
 * the label at the start and again whenever the notice changes.
 */
#include "Views/Plugins/PluginLoadNoticeView.h"

#include "Core/Plugins/PluginLoadNotice.h"
#include "Views/ColourWithAlpha.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Terminal/TerminalHeaderButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

PluginLoadNoticeView::PluginLoadNoticeView(PluginLoadNotice &notice, QWidget *parent)
    : QWidget(parent), m_notice(&notice), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("pluginLoadNotice"));
    auto *glyph = new QLabel(this);
    glyph->setPixmap(SidebarGlyph::pixmap(QStringLiteral("exclamationmark.triangle"), 12,
                                          palette().color(QPalette::Highlight), devicePixelRatioF()));
    // Centred on the first line, however many follow.
    glyph->setFixedHeight(m_text->fontMetrics().height());
    glyph->setAlignment(Qt::AlignCenter);
    // Names and reasons come from plug-in folders: never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    // Long reasons wrap and make the strip taller, so the glyph and the button are aligned to the
    // top of the row.
    m_text->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("pluginLoadNoticeText"));
    // The notice is held by a guarded pointer, so a click after it has been destroyed does
    // nothing.
    auto *dismiss = new TerminalHeaderButton(QStringLiteral("xmark"), tr("Dismiss"), false,
                                             [this] { if (m_notice) m_notice->dismiss(); }, this);
    dismiss->setObjectName(QStringLiteral("pluginLoadNoticeDismiss"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(dismiss, 0, Qt::AlignTop);

    connect(&notice, &PluginLoadNotice::changed, this, &PluginLoadNoticeView::follow);
    // The notice may already hold lines from before the connection, and those would not be
    // signalled again.
    follow();
}

void PluginLoadNoticeView::follow()
{
    // A notice that is gone counts as one with no lines, which empties and hides the strip.
    const QStringList lines = m_notice ? m_notice->lines() : QStringList();
    m_text->setText(lines.join(u'\n'));
    setVisible(!lines.isEmpty());
}

void PluginLoadNoticeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(palette().color(QPalette::Highlight), 0.08));
    // Drawn after the tint so that it stays on top, in the last pixel row: y = 39 for a height of
    // 40.
    painter.fillRect(0, height() - 1, width(), 1, SidebarGlyph::separator(palette()));
}
