/*
 * Sets up a push button in one of two styles, fits labels to a width, maps symbol names to the
 * style's standard icons and lets Return press the button.
 */
#include "Views/Welcome/WelcomeButton.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QStyle>

WelcomeButton::WelcomeButton(Style style, QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    if (style == Style::link) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(u"WelcomeButton { text-align: left; border: none; padding: 1px 2px; }"
                      "WelcomeButton:focus { border: 1px solid palette(highlight); border-radius: 3px; }"_qs);
    }
}

// The room left for text is the width less 8 for the frame, or less the icon and 14, and at least
// 24. At a width of 160 that is 152 without an icon, or 130 with one 16 wide, so the icon has to
// be set first.
void WelcomeButton::setPlainLabel(const QString &text, int width)
{
    m_plainLabel = text;
    const int room = std::max(24, width - (icon().isNull() ? 8 : iconSize().width() + 14));
    QString shown = fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    // Doubled after the shortening, so that the text is measured as it will appear and no pair is
    // cut in half.
    setText(shown.replace(u'&', u"&&"_qs));
}

QIcon WelcomeButton::symbol(const QString &name)
{
    static const QHash<QString, QStyle::StandardPixmap> pixmaps{
        {u"doc"_qs, QStyle::SP_FileIcon},
        {u"doc.text"_qs, QStyle::SP_FileIcon},
        {u"folder"_qs, QStyle::SP_DirIcon},
        {u"square.stack.3d.up"_qs, QStyle::SP_DirLinkIcon},
        {u"bookmark"_qs, QStyle::SP_FileLinkIcon},
        {u"hammer"_qs, QStyle::SP_CommandLink},
        {u"play.rectangle"_qs, QStyle::SP_MediaPlay},
        {u"rectangle.split.2x1"_qs, QStyle::SP_FileDialogDetailedView},
        {u"puzzlepiece.extension"_qs, QStyle::SP_FileDialogContentsView},
        {u"checkmark.circle.fill"_qs, QStyle::SP_DialogApplyButton},
        {u"exclamationmark.triangle.fill"_qs, QStyle::SP_MessageBoxWarning},
    };
    // A name not in the table gets the plain file icon.
    return QApplication::style()->standardIcon(pixmaps.value(name, QStyle::SP_FileIcon));
}

void WelcomeButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            click();
        // Accepted so that the key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
