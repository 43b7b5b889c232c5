#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <expected>
#include <functional>

class QWebEnginePage;

// Runs the capture script in a loaded page, in a world of its own (the page's document, never
// its variables). The page cannot wait for the script's promise on our behalf, so the script
// leaves its end in a variable of that world, asked for every 50 ms and fetched once. What
// comes back is data only: a JSON text, parsed here, never run.
class PageCapture : public QObject {
    Q_OBJECT
public:
    // The capture {"text", "title", "url", "format"}, or the script's own failure text.
    using Outcome = std::expected<QJsonObject, QString>;
    using Finished = std::function<void(const Outcome &outcome)>;

    // Starts a run with `options` (the script's "options" argument); `finished` is called once,
    // unless the page goes first. `token` tells this run's answer from an earlier one's.
    PageCapture(QWebEnginePage *page, const QJsonObject &options, int token, Finished finished,
                QObject *parent = nullptr);

    // The script's text, as the program holds it.
    static QString script();

private:
    void start(const QJsonObject &options);
    void ask();
    void receive(const QVariant &answer);

    QPointer<QWebEnginePage> m_page;
    int m_token;
    Finished m_finished;
    QTimer m_poll;
};
