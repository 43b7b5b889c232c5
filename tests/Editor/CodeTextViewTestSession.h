#pragma once

// A pane's session as the editor views see it, for the tests of those views: a text of its
// own with its undo history and line index, the three views in their container, and bookmarks
// kept as line numbers.

#include "Core/LineIndex.h"
#include "Core/Theme.h"
#include "Editor/CodeTextView.h"
#include "Editor/DocumentMapView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/GutterView.h"
#include "Platform/TextStorage.h"
#include "Platform/UndoManager.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <memory>

class TestSession : public EditorSessionInterface {
public:
    explicit TestSession(const QString &text = {})
        : storage(text)
        , view(new CodeTextView(&storage, &undoManager))
        , gutter(new GutterView)
        , map(new DocumentMapView)
        , container(std::make_unique<EditorContainerView>(gutter, view, map))
    {
        connect(&storage, &TextStorage::didProcessEditing, this, [this] { lines.invalidate(); });
        view->setSession(this);
        gutter->setSession(this);
        map->setSession(this);
        view->setFont(font());
        view->setTextContainerInset(QSizeF(6, 6));
    }

    static QFont font(qreal points = 11)
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(points);
        return font;
    }

    // Plain colours, far from each other, so that a pixel tells what painted it.
    static Theme testTheme()
    {
        Theme theme = Theme::defaultLight();
        theme.background = QColor(255, 255, 255);
        theme.foreground = QColor(0, 0, 0);
        theme.currentLine = QColor(255, 255, 0);
        theme.indentGuide = QColor(255, 0, 0);
        theme.invisibles = QColor(0, 0, 255);
        theme.selection = QColor(0, 255, 0);
        theme.gutterBackground = QColor(240, 240, 240);
        theme.gutterForeground = QColor(0, 0, 255);
        theme.gutterActiveForeground = QColor(255, 0, 0);
        theme.tokens[TokenKind::attribute] = QColor(0, 160, 0);
        return theme;
    }

    void show(int width = 640, int height = 400)
    {
        container->resize(width, height);
        container->show();
        QCoreApplication::processEvents();
    }

    void showMap()
    {
        container->setShowsDocumentMap(true);
        map->show();
        container->layoutSubviews();
        QCoreApplication::processEvents();
    }

    static QImage render(QWidget *widget)
    {
        QImage image(widget->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        widget->render(&image);
        return image;
    }

    CodeTextView *textView() const override { return view; }
    LineIndex &lineIndex() override { return lines; }
    QList<qint64> bookmarkedLines() override
    {
        QList<qint64> sorted(bookmarks.cbegin(), bookmarks.cend());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    void toggleBookmark(qint64 line) override
    {
        line = std::clamp<qint64>(line, 1, currentLineIndex().lineCount());
        if (!bookmarks.remove(line))
            bookmarks.insert(line);
    }

    TextStorage storage;
    UndoManager undoManager;
    LineIndex lines;
    QSet<qint64> bookmarks;
    CodeTextView *view;
    GutterView *gutter;
    DocumentMapView *map;
    // Last, so that it goes first and takes the views with it before the text goes.
    std::unique_ptr<EditorContainerView> container;
};
