/*
 * Builds a pop-up of fixed width from four labels in a column and places it against another
 * widget. The constructor only fills it; showBeside then measures the wrapped text, chooses a
 * position on the anchor's screen and shows it. Closing deletes the object, so whoever keeps a
 * pointer to it needs one that notices, such as QPointer.
 */
#include "Views/StatusBar/ModelProxyExplanation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Plain text keeps characters such as "<" in a translation literal. Word wrap makes the label's
// height depend on its width, which showBeside allows for.
QLabel *paragraph(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ModelProxyExplanation::ModelProxyExplanation(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("modelProxyExplanation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(fixedWidth);

    auto *title = paragraph(tr("Model Proxy"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto *about = paragraph(tr("CLIProxyAPI runs on this computer and lets command-line agents and other tools reach "
                               "the AI accounts you have signed in to through one local address. Halvenor can start it "
                               "with your first terminal and stop it after the last one closes, or when you quit."),
                            this);
    auto *install = paragraph(tr("No proxy is installed. Install and configure it with EasyCLIProxyAPI, then turn on "
                                 "Preferences ▸ Terminal ▸ Run CLIProxyAPI while a terminal is open. Turn off "
                                 "EasyCLIProxyAPI's own start-on-launch so Halvenor decides when it runs."),
                              this);
    // A palette role instead of a fixed colour, so the dimmer text follows a change of theme.
    install->setForegroundRole(QPalette::PlaceholderText);
    auto *link = new QLabel(this);
    link->setObjectName(QStringLiteral("installerLink"));
    link->setTextFormat(Qt::RichText);
    // The visible words are escaped because a translation may hold characters that rich text would
    // read as markup.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(QString::fromLatin1(installerAddress), tr("Get EasyCLIProxyAPI").toHtmlEscaped()));
    link->setOpenExternalLinks(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);
    for (QLabel *label : {title, about, install, link})
        column->addWidget(label);
}

void ModelProxyExplanation::showBeside(const QWidget &anchor)
{
    // The wrapped paragraphs' height at the fixed width: the size hint would measure them
    // unwrapped.
    layout()->activate();
    // The size has to be settled first, because the position below is worked out from height().
    resize(fixedWidth, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(fixedWidth) : sizeHint().height());
    const QPoint topLeft = anchor.mapToGlobal(QPoint(0, 0));
    const QScreen *screen = anchor.screen() ? anchor.screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(topLeft, size());
    // Right edges line up and the pop-up's bottom meets the anchor's top. An anchor at x 900, 60
    // wide, gives 900 + 60 - 340 = 620.
    QPoint at(topLeft.x() + anchor.width() - fixedWidth, topLeft.y() - height());
    if (at.y() < room.top())
        at.setY(topLeft.y() + anchor.height());
    // On a screen from x 0 to 1439 the left edge is held between 0 and 1099. The inner max keeps
    // the upper bound from falling below the lower, which std::clamp requires; a screen narrower
    // than the pop-up pins it to the left.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - fixedWidth)));
    move(at);
    show();
}
