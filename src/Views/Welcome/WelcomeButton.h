#pragma once

#include <QPushButton>

// A button of the welcome screen: one of the bordered ways to start, or a link-styled row
// (a recent path, a recommendation). Return activates it as Space does, so the page works from
// the keyboard alone. A row's label is shown as plain text, shortened to fit its width.
class WelcomeButton : public QPushButton {
    Q_OBJECT

public:
    enum class Style { bordered, link };

    WelcomeButton(Style style, QWidget *parent = nullptr);

    // Shows `text` as it stands (an "&" is no mnemonic), cut short with "…" past `width`.
    void setPlainLabel(const QString &text, int width);
    // The plain text last given, whole.
    const QString &plainLabel() const { return m_plainLabel; }

    // The icon drawn for one of the page's symbol names, from the style's own set so that it
    // shows on a desktop without an icon theme.
    static QIcon symbol(const QString &name);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_plainLabel;
};
