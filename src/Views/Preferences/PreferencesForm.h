#pragma once

#include <QScrollArea>
#include <QString>

class PreferencesGroup;
class QVBoxLayout;

// The content of one preferences tab: groups stacked from the top, each with an optional
// header, scrolling when they are taller than the tab.
class PreferencesForm : public QScrollArea {
    Q_OBJECT

public:
    explicit PreferencesForm(QWidget *parent = nullptr);

    // A new group at the bottom, under `header` when one is given.
    PreferencesGroup &addGroup(const QString &header = QString());
    // A widget under the groups, outside any of them.
    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_column;
};
