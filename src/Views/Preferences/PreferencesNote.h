#pragma once

#include <QLabel>

// A wrapping text of a preferences tab in a colour between the window's text and background,
// kept so when the window turns light or dark.
class PreferencesNote : public QLabel {
    Q_OBJECT

public:
    // `share` of the text colour against the background; `scale` of the body text size.
    PreferencesNote(const QString &text, double share, double scale, QWidget *parent = nullptr);

    // A colour between `palette`'s window text and window background.
    static QColor mixed(const QPalette &palette, double share);

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolour();

    double m_share;
    bool m_isRecolouring = false;
};
