#pragma once

#include <QString>
#include <QToolButton>

#include <functional>

// The small symbol button of the terminal panel's header rows: one tinted symbol in a box that
// takes clicks over its whole area, a tooltip, and a stronger tint while it is prominent (the
// full-height button while the terminal fills the window). It takes no keyboard focus, so a
// click leaves the focus in the terminal or editor that had it.
class TerminalHeaderButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int side = 20;
    static constexpr int glyphSize = 12;

    TerminalHeaderButton(const QString &symbol, const QString &help, bool isProminent, std::function<void()> action,
                         QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QString help() const { return toolTip(); }
    void setHelp(const QString &help);
    bool isProminent() const { return m_isProminent; }
    void setProminent(bool isProminent);

    // The colour the symbol is drawn in: the palette's highlight when prominent, else its
    // secondary text colour.
    QColor tintColour() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void tint();

    QString m_symbol;
    bool m_isProminent;
    std::function<void()> m_action;
};
