/*
 * Builds the labels, hairlines and empty pages of the sidebar's panels, with colours that follow
 * the theme. A label stores its colour in its own palette, so it has to be tinted again after each
 * palette change; a divider looks its colour up whenever it paints and needs no such step.
 * follow() does the tinting, and the private label class calls it at the right moments. The
 * widgets made here belong to the parent they are given.
 */
#include "Views/Sidebar/SidebarText.h"

#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A label whose colour is worked out from the palette each time the palette changes, so that
// switching themes never leaves a light grey on a light sidebar.
class TintedLabel : public QLabel {
public:
    TintedLabel(const QString &text, SidebarText::Emphasis emphasis, QWidget *parent)
        : QLabel(text, parent), m_emphasis(emphasis)
    {
        tint();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // Setting the palette inside tint() sends another PaletteChange straight back here. The
        // flag lets that one pass; without it the two would keep calling each other.
        if (event->type() == QEvent::PaletteChange && !m_tinting)
            tint();
    }

private:
    void tint()
    {
        m_tinting = true;
        SidebarText::follow(*this, m_emphasis);
        m_tinting = false;
    }

    SidebarText::Emphasis m_emphasis;
    bool m_tinting = false;
};

class Divider : public QFrame {
public:
    explicit Divider(QWidget *parent) : QFrame(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), SidebarGlyph::separator(palette())); }
};

} // namespace

namespace SidebarText {

QFont caption(const QFont &font)
{
    QFont small = font;
    // A font of 10 points becomes 8.8.
    small.setPointSizeF(font.pointSizeF() * 0.88);
    return small;
}

QLabel *label(const QString &text, Emphasis emphasis, const QFont &font, QWidget *parent)
{
    auto *label = new TintedLabel(text, emphasis, parent);
    label->setFont(font);
    return label;
}

QFrame *divider(QWidget *parent)
{
    return new Divider(parent);
}

QWidget *emptyState(const QString &objectName, const QString &message, const QString &detail, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(objectName);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the text in
    // the middle.
    column->addStretch(1);
    // The label is created with the page as parent, so that its first tint is already taken from
    // the page's palette.
    column->addWidget(label(message, Emphasis::secondary, page->font(), page), 0, Qt::AlignHCenter);
    // Without detail no label is added, since an empty one would still take up spacing and push
    // the message off centre.
    if (!detail.isEmpty()) {
        // The qualified name is needed: the local variable `caption` hides the function from here
        // on, its own initialiser included.
        QLabel *caption = label(detail, Emphasis::tertiary, SidebarText::caption(page->font()), page);
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignCenter);
        // Added without an alignment so that it fills the column's width, which gives the wrapped
        // text room.
        column->addWidget(caption);
    }
    column->addStretch(1);
    return page;
}

void follow(QLabel &label, Emphasis emphasis)
{
    // Worked out from the parent's palette: the label's own carries the colour set last time.
    const QPalette source = label.parentWidget() ? label.parentWidget()->palette() : QGuiApplication::palette();
    const QColor colour = emphasis == Emphasis::primary     ? SidebarGlyph::primary(source)
                          : emphasis == Emphasis::secondary ? SidebarGlyph::secondary(source)
                                                            : SidebarGlyph::tertiary(source);
    // Starts from the label's own palette so that only WindowText changes and its other roles
    // stay. The colour is set once per call; TintedLabel repeats the call when the palette
    // changes.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace SidebarText
