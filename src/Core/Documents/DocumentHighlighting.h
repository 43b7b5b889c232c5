#pragma once

#include "Core/Appearance/Theme.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Platform/TextRange.h"
#include "Text/TextAttributes.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class LineIndex;
class TextStorage;

// What a document and the panes that show it ask of its highlighter. The highlighter itself
// lives in a layer above the document, beside the editor rather than below it, so both hold it
// through this interface, and the document makes it through a factory that layer installs at
// start-up. Main thread only.
class DocumentHighlighting {
public:
    // Longest text, in UTF-16 units, that a pass repaints whole. Of a longer one a pass paints
    // only the lines a pane shows and some below, so a pane that scrolls it asks for another.
    static constexpr qint64 fullPassLimit = 262'144;

    using Factory = std::function<std::unique_ptr<DocumentHighlighting>(const LanguageDefinition &language,
                                                                        const Theme &theme)>;

    virtual ~DocumentHighlighting() = default;

    // The document's language changed.
    virtual void update(const LanguageDefinition &language) = 0;
    // After every character edit, once `lineIndex` has absorbed it; `fromCharacter` is where
    // the edit begins.
    virtual void invalidate(qint64 fromCharacter, const TextStorage &in, const LineIndex &lineIndex) = 0;

    // The colours and the editor's base text attributes (font, paragraph and text style, no
    // colour) that passes paint with from now on; lines already painted take them at the next
    // pass that covers them.
    virtual void setStyle(const Theme &theme, const TextAttributes &baseAttributes) = 0;
    // Forgets what is known of the text: the next pass starts again from line 1 and repaints
    // all it covers.
    virtual void resetStates() = 0;
    // One pass over `storage`, shown in a pane whose visible characters are `visibleRange`.
    virtual void highlight(TextStorage &storage, TextRange visibleRange, const LineIndex &lineIndex) = 0;
    // Whether the last pass stopped short of what it was asked for, to keep each pass short;
    // the pane then asks for another soon.
    virtual bool wantsAnotherPass() const { return false; }

    // Highlighters made from now on come from `factory`; with an empty one documents make
    // none and simply go without.
    static void setFactory(Factory factory);
    static bool hasFactory();
    // A new highlighter from the installed factory, or none without one.
    static std::unique_ptr<DocumentHighlighting> make(const LanguageDefinition &language, const Theme &theme);

protected:
    DocumentHighlighting() = default;
    DocumentHighlighting(const DocumentHighlighting &) = default;
    DocumentHighlighting &operator=(const DocumentHighlighting &) = default;
};
