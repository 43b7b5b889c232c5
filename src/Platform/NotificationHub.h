#pragma once

#include <QLatin1StringView>
#include <QAnyStringView>
#include <QObject>

// The program's named notifications, one signal each. Posting is emitting the signal; anyone
// interested connects to the one shared hub. Post on the main thread: observers are views and
// window models that expect to be called there.
class NotificationHub : public QObject {
    Q_OBJECT

public:
    static constexpr QLatin1StringView documentTextChangedName{"Halvenor.documentTextChanged"};
    static constexpr QLatin1StringView editorDidBecomeFirstResponderName{
        "Halvenor.editorDidBecomeFirstResponder"};
    static constexpr QLatin1StringView pluginCaretDidMoveName{"Halvenor.pluginCaretDidMove"};
    static constexpr QLatin1StringView pluginPanelsNeedRefreshName{
        "Halvenor.pluginPanelsNeedRefresh"};

    static NotificationHub &shared();

    // Posts a notification given by name, for callers that only know the name (plug-in
    // requests). `object` is what the notification carries; names that carry nothing ignore it.
    // Returns false for a name that is not one of ours.
    bool post(QAnyStringView name, QObject *object = nullptr);

signals:
    // After every change of a document's text made through an editor pane; `document` is the
    // document whose text changed.
    void documentTextChanged(QObject *document);
    // When an editor's text view takes the keyboard; `session` is that pane's editor session.
    void editorDidBecomeFirstResponder(QObject *session);
    // The caret moved; coalesced by the sender to at most one every 0.2 s.
    void pluginCaretDidMove();
    // Plug-in panels and previews should redraw (after saves, file operations in the folder
    // tree, and plug-ins' own requests).
    void pluginPanelsNeedRefresh();

private:
    NotificationHub() = default;
};
