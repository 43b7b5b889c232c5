#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

// One rounded group of rows in a preferences tab: each row's label on the leading side and its
// control on the trailing side, or one widget across the group.
class PreferencesGroup : public QFrame {
    Q_OBJECT

public:
    explicit PreferencesGroup(QWidget *parent = nullptr);

    // A row with `label` on the left and `control` on the right.
    void addRow(const QString &label, QWidget *control);
    // A row with `label` on the left and `controls` after it.
    void addRow(QWidget *label, QWidget *control);
    // A widget across the whole group.
    void addWidget(QWidget *widget);

    // A wrapping text row in the callout font and the secondary text colour.
    static QLabel *footnote(const QString &text);
    // A wrapping text row in the callout font and the tertiary text colour.
    static QLabel *quietNote(const QString &text);
    // A text in the row's subtitle style: the regular size in the secondary colour.
    static QLabel *secondary(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};
