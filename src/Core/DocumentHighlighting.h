#pragma once

#include "Core/LanguageDefinition.h"
#include "Core/Theme.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class LineIndex;
class TextStorage;

// What a document asks of its highlighter. The highlighter itself lives in a layer above the
// document, so the document holds it through this interface and makes it through a factory
// that layer installs at start-up. Main thread only.
class DocumentHighlighting {
public:
    using Factory = std::function<std::unique_ptr<DocumentHighlighting>(const LanguageDefinition &language,
                                                                        const Theme &theme)>;

    virtual ~DocumentHighlighting() = default;

    // The document's language changed.
    virtual void update(const LanguageDefinition &language) = 0;
    // After every character edit, once `lineIndex` has absorbed it; `fromCharacter` is where
    // the edit begins.
    virtual void invalidate(qint64 fromCharacter, const TextStorage &in, const LineIndex &lineIndex) = 0;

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
