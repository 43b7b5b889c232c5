#pragma once

#include <QAbstractButton>
#include <QString>

class QLabel;

// One choice of the binding list: a symbol, a title and a detail that wraps onto as many lines
// as it needs, on a faint rounded backing that takes clicks over its whole area.
class TerminalBindingOptionButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 6;

    TerminalBindingOptionButton(const QString &symbol, const QString &title, const QString &detail,
                                QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    QString title() const;
    QString detail() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter choose, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void tintSymbol();

    QString m_symbol;
    QLabel *m_glyph;
    QLabel *m_title;
    QLabel *m_detail;
};
