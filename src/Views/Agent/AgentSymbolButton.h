#pragma once

#include <QColor>
#include <QToolButton>

#include <functional>

// A borderless symbol button of the agent panel: one symbol tinted in a colour taken from the
// palette each time it is drawn anew (secondary, orange, the accent), a tooltip, a faint backing
// under the pointer. It takes no keyboard focus, so a click leaves the focus where it was.
class AgentSymbolButton : public QToolButton {
    Q_OBJECT

public:
    using Tint = std::function<QColor(const QWidget &)>;

    static constexpr int side = 22;
    static constexpr int glyphSize = 14;

    AgentSymbolButton(const QString &symbol, const QString &help, Tint tint, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setHelp(const QString &help);
    void setTint(Tint tint);
    QColor tintColour() const { return m_tint(*this); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void retint();

    QString m_symbol;
    Tint m_tint;
};
