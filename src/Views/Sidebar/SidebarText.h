#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The few kinds of text and line the sidebar's panels are built from.
namespace SidebarText {

enum class Emphasis { primary, secondary, tertiary };

// The smaller font of captions and headers.
QFont caption(const QFont &font);
// A label that keeps its colour from the palette at `emphasis`, in the theme that is current.
QLabel *label(const QString &text, Emphasis emphasis, const QFont &font, QWidget *parent = nullptr);
// A hairline across the sidebar.
QFrame *divider(QWidget *parent = nullptr);
// A page that says it has nothing to show: `message` and, under it, the smaller `detail`.
QWidget *emptyState(const QString &objectName, const QString &message, const QString &detail,
                    QWidget *parent = nullptr);
// Gives `label` the text colour of `emphasis`, now and after each palette change.
void follow(QLabel &label, Emphasis emphasis);

} // namespace SidebarText
