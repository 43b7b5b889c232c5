/*
 * Sets up one editable document with a text view, gutter and map around it, so that tests can send
 * real key and mouse events and then read the text, selection, undo state or painted pixels. The
 * views and the test work on the same storage and undo manager, both reached through the document.
 * Each view keeps the session's address, so a session is built in place and never moved.
 */
#pragma once

// A pane's session as the editor views see it, for the tests of those views: a document of
// its own and the three views in their container.

#include "Core/Appearance/Theme.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Editor/CodeTextView.h"
#include "Editor/DocumentMapView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/GutterView.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QUuid>

#include <algorithm>
#include <memory>

class TestSession : public EditorSessionInterface {
public:
    // Members initialise in declaration order: the document before the references into it, and the
    // views before the container that receives them.
    explicit TestSession(const QString &text = {})
        : buffer(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable())
        , storage(buffer.textStorage())
        , undoManager(buffer.documentUndoManager())
        , view(new CodeTextView(&storage, &undoManager))
        , gutter(new GutterView)
        , map(new DocumentMapView)
        , container(std::make_unique<EditorContainerView>(gutter, view, map))
    {
        // Tests count on this load leaving nothing to undo.
        storage.setString(text);
        view->setSession(this);
        gutter->setSession(this);
        map->setSession(this);
        view->setFont(font());
        view->setTextContainerInset(QSizeF(6, 6));
    }

    // Fixed pitch gives columns one width, which tests rely on when they click at multiples of the
    // character width.
    static QFont font(qreal points = 11)
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(points);
        return font;
    }

    // "line 1" to "line <count>", without a final line feed.
    static QString numberedLines(int count)
    {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        return lines.join(u'\n');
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

    // Call show() first: a child widget stays invisible until its parent is shown.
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
        // A new QImage holds arbitrary memory; magenta, absent from testTheme()'s own colours,
        // marks pixels the widget left unpainted.
        image.fill(Qt::magenta);
        widget->render(&image);
        return image;
    }

    CodeTextView *textView() const override { return view; }
    void updateCaretInfo() override { ++caretUpdates; }
    EditorDocument &document() const override { return buffer; }
    void toggleBookmark(qint64 line) override
    {
        const LineIndex &lines = currentLineIndex();
        const qint64 start = lines.start(std::clamp<qint64>(line, 1, lines.lineCount()) - 1);
        QSet<qint64> offsets = buffer.bookmarkOffsets();
        // remove() returns false when no bookmark was there, and only then is one added.
        if (!offsets.remove(start))
            offsets.insert(start);
        buffer.setBookmarkOffsets(offsets);
    }

    int caretUpdates = 0;
    // Mutable because the const document() hands out a non-const reference.
    mutable EditorDocument buffer;
    TextStorage &storage;
    UndoManager &undoManager;
    CodeTextView *view;
    GutterView *gutter;
    DocumentMapView *map;
    // Last, so that it goes first and takes the views with it before the text goes.
    std::unique_ptr<EditorContainerView> container;
};
