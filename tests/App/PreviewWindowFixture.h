#pragma once

#include "EndToEndFixture.h"

#include <QImage>
#include <QRect>
#include <QRegularExpression>

#include <functional>
#include <optional>

// The real program's window on one document, with the keyboard, and what parts of it show as
// its preview comes and goes.
class PreviewWindowFixture : public EndToEndFixture {
protected:
    // Starts the program on `file` of the work folder and waits until its window has the keyboard.
    void open(const QString &file)
    {
        launch(first, {file});
        QString title = QRegularExpression::escape(file);
        const std::optional<QString> found = display.waitForWindow(u'^' + title + QStringLiteral(" .* Halvenor$"));
        ASSERT_TRUE(found) << first.readAllStandardError().toStdString();
        window = *found;
        ASSERT_TRUE(waitUntilPainted(window));
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        ASSERT_TRUE(waitForFocus(window));
    }

    // What the window shows in the part of it that `part` cuts from its whole picture.
    std::optional<QImage> shownIn(const std::function<QRect(const QSize &)> &part) const
    {
        const std::optional<QImage> shown = display.grab(window);
        if (!shown || shown->isNull())
            return std::nullopt;
        return shown->copy(part(shown->size()));
    }

    // Presses `key` until `part` of the window shows something else: the plug-ins load after
    // the window's first paint, and until then the preview's keys do nothing.
    bool switchWith(const QString &key, const std::function<QRect(const QSize &)> &part)
    {
        const std::optional<QImage> before = shownIn(part);
        for (int attempt = 0; attempt < 20; ++attempt) {
            press({key});
            if (waitUntil([&] { return shownIn(part) != before; }, 1500))
                return true;
        }
        return false;
    }

    // The editor's gutter, which the preview covers with its page; the pane's right half, where
    // the preview comes beside the text. Neither holds the caret.
    static QRect gutter(const QSize &window) { return {4, window.height() / 3, 16, window.height() / 3}; }
    static QRect rightHalf(const QSize &window) { return {window.width() / 2 + 8, 0, window.width() / 2 - 16, window.height() / 2}; }

    QString window;
};
