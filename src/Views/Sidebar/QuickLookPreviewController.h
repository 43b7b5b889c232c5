#pragma once

#include "Core/Folders/WindowFolders.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QKeyEvent;

// Stands between one sidebar's folder tree and the application's one preview window: it is
// the window's source (the file the tree offers now) and reads the keys typed into the window,
// passing the tree's keys back to the tree. It hides the window only while the window shows
// its own item, so one editor window never closes another's preview, and it hands the
// keyboard back to the tree's window whenever the preview window takes it without a click.
class QuickLookPreviewController : public QObject {
    Q_OBJECT

public:
    using CurrentURL = std::function<std::optional<QUrl>()>;
    using OnKey = std::function<void(WindowFolders::FolderTreeKey)>;

    explicit QuickLookPreviewController(QObject *parent = nullptr);
    ~QuickLookPreviewController() override;

    // The controller that opened the preview last, while it exists.
    static QuickLookPreviewController *showing();

    // Shows the preview of what `currentURL` gives, or hides it when this controller's preview
    // is already up.
    void toggle(CurrentURL currentURL, OnKey onKey);
    // Hides the preview when it is this controller's.
    void close();
    // Asks `currentURL` again: shows the new file, or hides the preview when there is none.
    void refresh();

    std::optional<QUrl> currentURL() const { return m_currentURL(); }
    // The preview window is up and shows this controller's file.
    bool isShowingOwnPreview() const;

    // The tree key a key press stands for: arrows and Return with no modifier held.
    static std::optional<WindowFolders::FolderTreeKey> treeKey(const QKeyEvent &event);

protected:
    // The preview window's events: its keys, and its taking the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the keyboard back to the window (and the widget) that asked for the preview.
    void reclaimKeyboard();

    CurrentURL m_currentURL = [] { return std::optional<QUrl>(); };
    OnKey m_onKey = [](WindowFolders::FolderTreeKey) {};
    QPointer<QWidget> m_parentWindow;
    QPointer<QWidget> m_focusBack;
};
