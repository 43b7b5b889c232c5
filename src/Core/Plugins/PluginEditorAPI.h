#pragma once

#include "Core/Plugins/PluginActionState.h"
#include "Core/Plugins/PluginCallResult.h"
#include "Core/TextFiles/TextFileIO.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class PluginEditorTarget;
struct TextRange;

// The host methods through which a script reads and edits the document in front: each call asks
// `resolveTarget` for the active editor afresh and never keeps it, so a script that runs on while
// the user switches tabs acts on whichever document is in front at each call. Arguments arrive
// as the script converter hands them; positions are UTF-16 units and lines count from 1.
//
// Lines end at "\n" alone: the document's text in memory has no other line break, and a
// U+2028, U+2029 or "\r" that a script puts into it is text within a line here, as it is
// everywhere else in the editor. A text ending in "\n" has no empty last line after it.
//
// Reading methods never refuse; they answer the empty value when no document is open. The five
// changing methods refuse (their message is the script's Error) without a document, outside
// the text, for a read-only document, or when the editor declines; a refused edit changes
// nothing. Main thread only.
class PluginEditorAPI {
public:
    // The longest text, in UTF-16 units, an edit may grow a document to: as many as the bytes
    // of a file that opens only when the user says so. A longer text would stall the window
    // for seconds, and no user asked for it; an edit that does not grow the document is let
    // through at any length, so a command may still sort a large file the user opened.
    static constexpr qsizetype largestText = TextFileIO::largeFileThreshold;

    // The active editor, or none when the window has no document open (or has gone).
    using TargetResolver = std::function<PluginEditorTarget *()>;
    // The calling plug-in, or none once it has been unloaded.
    using StateProvider = std::function<std::optional<PluginActionState>()>;

    PluginEditorAPI(TargetResolver resolveTarget, StateProvider state);

    QVariant fileName() const;
    // The path, or nothing (an invalid QVariant) for a document without a file and without a
    // document.
    QVariant filePath() const;
    QVariant language() const;
    QVariant isReadOnly() const;
    QVariant text() const;
    QVariant length() const;
    QVariant lineCount() const;
    QVariant line(const QVariant &number) const;
    QVariant getRange(const QVariant &location, const QVariant &length) const;
    QVariant selection() const;
    // {"location", "length"} of the first selected range.
    QVariant selectionRange() const;
    QVariant caretLine() const;

    PluginCallResult setSelection(const QVariant &location, const QVariant &length);
    PluginCallResult replaceSelection(const QVariant &text);
    PluginCallResult replaceRange(const QVariant &location, const QVariant &length, const QVariant &text);
    PluginCallResult setText(const QVariant &text);
    // Puts the text before the selection, which stays selected.
    PluginCallResult insert(const QVariant &text);

private:
    // `length` is the target's text length now.
    PluginCallResult apply(TextRange range, const QString &with, PluginEditorTarget &target, qsizetype length);
    QString undoActionName() const;

    TargetResolver m_resolveTarget;
    StateProvider m_state;
};
