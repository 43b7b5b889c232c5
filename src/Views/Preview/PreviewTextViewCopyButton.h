#pragma once

#include <QAbstractButton>
#include <QColor>

struct PreviewStyle;

// The small button over a code block or table of the preview's text view that copies it: a
// rounded, bordered tile with a copy symbol, which shows a check mark for a while after a copy.
class PreviewTextViewCopyButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PreviewTextViewCopyButton(QWidget *parent = nullptr);

    // Colours from the style's theme.
    void apply(const PreviewStyle &style);
    // The copy symbol and "Copy"; ends a confirmation.
    void showIdle();
    // The check mark and "Copied" for `confirmationPeriod` ms; a later confirmation restarts it.
    void confirm();

    bool isConfirming() const { return m_confirming; }
    QString symbol() const { return m_confirming ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"); }
    QColor tint() const { return m_confirming ? m_confirmedTint : m_idleTint; }

    static constexpr int confirmationPeriod = 1500;
    static constexpr QSize buttonSize{24, 20};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    QColor m_idleTint;
    QColor m_confirmedTint;
    bool m_confirming = false;
    int m_confirmationToken = 0;
};
