#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <optional>

// The active editor as the plug-in host sees it: what a script may read of the document in
// front, and the two ways it may change it. Locations and lengths are UTF-16 units of the
// document's text. Implemented by the pane's editor session; the host asks for the active one
// at every call and never keeps it. Main thread only.
class PluginEditorTarget {
public:
    virtual ~PluginEditorTarget() = default;
    PluginEditorTarget(const PluginEditorTarget &) = delete;
    PluginEditorTarget &operator=(const PluginEditorTarget &) = delete;

    // The name the document shows on its tab.
    virtual QString pluginDisplayName() const = 0;
    // The path of the document's file; none for a buffer without one.
    virtual std::optional<QString> pluginPath() const = 0;
    // The id of the document's language ("normal" for plain text).
    virtual QString pluginLanguageID() const = 0;
    virtual bool pluginIsReadOnly() const = 0;
    // The editor's current text.
    virtual QString pluginText() const = 0;
    // The editor's first selected range.
    virtual TextRange pluginSelectedRange() const = 0;

    // Selects `range` and scrolls it into view; a range that does not lie within the text is
    // ignored.
    virtual void pluginSelect(TextRange range) = 0;
    // Replaces `range` with `with` as one undoable edit named `actionName`; false, changing
    // nothing, when the range does not lie within the text or the editor refuses the edit.
    virtual bool pluginReplace(TextRange range, const QString &with, const QString &actionName) = 0;

protected:
    PluginEditorTarget() = default;
};
