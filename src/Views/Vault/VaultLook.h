#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QWidget;

// The few pieces the vault window's screens are built from.
namespace VaultLook {

// Text in the dimmed colour of notes and hints, wrapping within its row.
QLabel *note(const QString &text, QWidget *parent = nullptr);
// A screen's heading: larger and bold.
QLabel *heading(const QString &text, QWidget *parent = nullptr);
// The button of the step a screen is for, filled in the accent colour.
QPushButton *prominent(const QString &text, QWidget *parent = nullptr);
// `symbol` at `size` pixels in the accent colour.
QLabel *symbol(const QString &symbol, int size, QWidget *parent = nullptr);
// A small spinning indicator for work under way.
QProgressBar *busyIndicator(QWidget *parent = nullptr);
// A thin line across (horizontal) or down (vertical).
QFrame *divider(Qt::Orientation orientation, QWidget *parent = nullptr);
// A page holding `column` padded by 30, at most `maxWidth` wide, centred both ways in the page.
QWidget *centredPage(QLayout *column, int maxWidth, QWidget *parent = nullptr);
// The smaller font of captions and callouts.
QFont caption(const QFont &font);

} // namespace VaultLook
