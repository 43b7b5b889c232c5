#pragma once

#include <QToolButton>

// A borderless image button of the sidebar's headers: one tinted symbol, a tooltip, a faint
// backing under the pointer. It follows the palette, so it reads in both themes.
class SidebarIconButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int side = 22;
    static constexpr int glyphSize = 14;

    SidebarIconButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tint();

    QString m_symbol;
};
