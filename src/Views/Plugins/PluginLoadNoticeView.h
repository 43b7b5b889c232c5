#pragma once

#include <QPointer>
#include <QWidget>

class PluginLoadNotice;
class QLabel;

// The strip across the top of a window that says which plug-ins did not load and why, one
// line each, until × dismisses it. It takes no keyboard and asks nothing, so whatever the
// person is doing goes on; it is hidden while there is nothing to say.
class PluginLoadNoticeView : public QWidget {
    Q_OBJECT

public:
    explicit PluginLoadNoticeView(PluginLoadNotice &notice, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<PluginLoadNotice> m_notice;
    QLabel *m_text;
};
