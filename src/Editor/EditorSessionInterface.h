#pragma once

#include <QObject>

class CodeTextView;
class EditorDocument;
class LineIndex;

// What the text view, the gutter and the document map ask of the editor session that owns
// them: one document shown in one pane. The session implements it and the views hold it
// weakly, so that neither keeps the other alive.
class EditorSessionInterface : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~EditorSessionInterface() override;

    // The pane's text view, over the document's text storage.
    virtual CodeTextView *textView() const = 0;
    // The document shown; it outlives the session.
    virtual EditorDocument &document() const = 0;
    // Adds the line's bookmark when it has none, removes it otherwise. Lines below 1 count as
    // 1, lines past the end as the last line.
    virtual void toggleBookmark(qint64 line) = 0;

    // Publishes where the caret stands, after the view moved it without a selection change
    // (through virtual space).
    virtual void updateCaretInfo() {}

    // The document's line index, caught up with its text.
    LineIndex &currentLineIndex() const;
};
