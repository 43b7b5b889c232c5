// The session as the plug-in host sees it: the document's identity, its text and selection,
// and undoable replacement.

#include "Editor/EditorSession.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Text/TextStorage.h"

QString EditorSession::pluginDisplayName() const
{
    return m_document->displayName();
}

std::optional<QString> EditorSession::pluginPath() const
{
    // A document without a URL gives nullopt; a URL that is not a local file gives an empty
    // string, which is what `toLocalFile` returns for one.
    if (const std::optional<QUrl> &url = m_document->url())
        return url->toLocalFile();
    return std::nullopt;
}

QString EditorSession::pluginLanguageID() const
{
    return m_document->language().id;
}

bool EditorSession::pluginIsReadOnly() const
{
    return !m_document->isEditable();
}

QString EditorSession::pluginText() const
{
    return m_storage.string();
}

TextRange EditorSession::pluginSelectedRange() const
{
    return selectedRange();
}

void EditorSession::pluginSelect(TextRange range)
{
    // Same path as selecting inside the editor, so a range outside the text is ignored here too.
    select(range);
}

bool EditorSession::pluginReplace(TextRange range, const QString &with, const QString &actionName)
{
    // The result goes back unchanged: false means the text was left as it was.
    return replace(range, with, actionName);
}
