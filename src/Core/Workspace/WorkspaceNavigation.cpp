/*
 * Handles moving back and forward through the places each pane has shown, and choosing between
 * source and preview for documents that a plugin can render. Each pane owns its history; changes
 * are made on copies and stored through updateGroups, and visits are recorded in a later pass
 * after the panes change. A preview mode chosen by the user is set on the active pane's session
 * and also stored as the default for that provider, which later decides how documents open.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PreviewFailureNodes.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Holds a dictionary from provider key to the raw value of the mode.
const QString modesKey = QStringLiteral("previewModesOpeningByDefault");
// The older form: the provider keys whose documents open as the preview.
const QString olderModesKey = QStringLiteral("previewsOpeningByDefault");

// The text's size in UTF-8, at least as far as the largest previewed size: no UTF-16 unit takes
// fewer bytes than one, and only a text that could reach it is counted.
qint64 previewedBytes(const TextStorage &storage)
{
    const qsizetype length = storage.length();
    // One UTF-16 unit takes one to three bytes. At or above the limit in units, the text is too
    // large for certain; below a third of it, it cannot be. If the limit were 900, 299 units would
    // make at most 897 bytes, while 300 would have to be counted. The length returned here is not
    // the exact size, but it falls on the right side of the limit.
    if (length >= PreviewFailureNodes::largestPreviewed || length * 3 < PreviewFailureNodes::largestPreviewed)
        return length;
    qint64 bytes = 0;
    storage.enumerateChunks({0, length}, [&bytes](QStringView chunk, qsizetype) {
        bytes += PluginStore::utf8Length(chunk);
        return true;
    });
    return bytes;
}

} // namespace

// --- Back and forward ----------------------------------------------------------------------

bool Workspace::canGoBack() const
{
    return m_groups.at(activeGroupIndex()).history.canGoBack();
}

bool Workspace::canGoForward() const
{
    return m_groups.at(activeGroupIndex()).history.canGoForward();
}

void Workspace::goBack()
{
    travel(-1);
}

void Workspace::goForward()
{
    travel(1);
}

void Workspace::travel(int direction)
{
    const EditorGroup &pane = m_groups.at(activeGroupIndex());
    const QUuid paneID = pane.id;
    // Worked on as a copy, with the pane known by its id, because opening a file below may replace
    // the list of panes.
    NavigationHistory history = pane.history;
    // Each turn either returns or removes one place that cannot be shown, so the loop comes to an
    // end.
    while (true) {
        const bool canStep = direction < 0 ? history.canGoBack() : history.canGoForward();
        if (!canStep) {
            // Stored even though nothing was shown, so that the dead places removed on the way do
            // not come back.
            setHistory(paneID, history);
            return;
        }
        const qsizetype candidate = *history.position + direction;
        history.position = candidate;
        NavigationPlace &place = history.places[candidate];
        if (EditorDocument *open = place.documentID ? document(*place.documentID) : nullptr) {
            setHistory(paneID, history);
            showInActivePane(*open);
            return;
        }
        if (place.url && QFileInfo::exists(place.url->toLocalFile())) {
            const QUrl file = *place.url;
            // Opening may ask the user; the place is settled once the answer is in.
            if (EditorDocument *reopened = this->open(file)) {
                // The reopened document has a new id. Noting it lets the next journey find the
                // document open instead of opening the file again.
                history.places[candidate].documentID = reopened->id();
                setHistory(paneID, history);
                return;
            }
        }
        // Cannot be shown: it goes, and the journey goes on from the place it started at.
        history.places.removeAt(candidate);
        // Say the places are A, B, C and B is gone. Going back from C, the candidate is 1; once B
        // is removed, C has moved to index 1, so the start is 1. Going forward from A, the
        // candidate is 1 as well, but A is still at 0.
        const qsizetype start = direction < 0 ? candidate : candidate - 1;
        if (history.places.isEmpty())
            history.position.reset();
        else
            history.position = std::clamp<qsizetype>(start, 0, history.places.size() - 1);
        history.normalise();
    }
}

void Workspace::setHistory(const QUuid &paneID, const NavigationHistory &history)
{
    QList<EditorGroup> groups = m_groups;
    // If the pane was closed in the meantime, no id matches and no history is changed.
    for (EditorGroup &group : groups)
        if (group.id == paneID)
            group.history = history;
    updateGroups(groups);
}

void Workspace::wireVisitRecording()
{
    // A turn later, so that the panes have settled; the pass's own change of the histories
    // asks for one more pass, which finds nothing new.
    connect(this, &Workspace::groupsChanged, this, [this] { m_visitRecording.request(); });
    // Asks for a first pass, so that what the panes show already is recorded without waiting for a
    // change.
    m_visitRecording.request();
}

void Workspace::recordVisits()
{
    QList<EditorGroup> groups = m_groups;
    // All panes are gone through, not just the active one, since any of them may have changed what
    // it shows.
    for (EditorGroup &group : groups) {
        if (!group.selectedID)
            continue;
        if (const EditorDocument *shown = document(*group.selectedID))
            group.history.record(NavigationPlace{shown->id(), shown->url()});
    }
    updateGroups(groups);
}

// --- Preview mode --------------------------------------------------------------------------

std::optional<PluginPreviewProvider> Workspace::previewProvider(const EditorDocument &document) const
{
    return plugins().preview(document.displayName(), document.language().id);
}

std::optional<PluginPreviewProvider> Workspace::activePreviewProvider() const
{
    const EditorDocument *active = activeDocument();
    return active ? previewProvider(*active) : std::nullopt;
}

PreviewMode Workspace::activePreviewMode() const
{
    EditorDocument *active = activeDocument();
    // Without a provider the mode is source, whatever the session remembers.
    if (!active || !previewProvider(*active))
        return PreviewMode::source;
    const DocumentSession *session = active->session(m_activeGroupID);
    return session ? session->previewMode() : PreviewMode::source;
}

void Workspace::setPreviewMode(PreviewMode mode)
{
    EditorDocument *active = activeDocument();
    const std::optional<PluginPreviewProvider> provider = active ? previewProvider(*active) : std::nullopt;
    DocumentSession *session = provider ? active->session(m_activeGroupID) : nullptr;
    if (!session || session->previewMode() == mode)
        return;
    // While the text is on screen, remember where it stood, to return there.
    if (session->previewMode() != PreviewMode::preview)
        session->setAnchorOffset(session->topVisibleOffset());
    session->setPreviewMode(mode);
    // Any mode other than the full preview shows the text again, so the editor returns to the
    // noted place and takes the keyboard.
    if (mode != PreviewMode::preview) {
        session->setWantsScrollToAnchor(true);
        focusEditorInActiveGroup();
    }
    // The choice also becomes the default for further documents of this provider.
    setPreviewMode(mode, *provider);
    emit changed();
}

void Workspace::setPreviewMode(PreviewMode mode, const PluginPreviewProvider &opensByDefaultFor)
{
    QHash<QString, PreviewMode> modes = previewModesOpeningByDefault();
    // Source is stored as the absence of an entry, which is what openingPreviewMode falls back to.
    if (mode == PreviewMode::source)
        modes.remove(opensByDefaultFor.key());
    else
        modes.insert(opensByDefaultFor.key(), mode);
    setPreviewModesOpeningByDefault(modes);
}

QHash<QString, PreviewMode> Workspace::previewModesOpeningByDefault() const
{
    QHash<QString, PreviewMode> modes;
    if (const std::optional<QVariantMap> stored = m_defaults.dictionaryForKey(modesKey)) {
        const QVariantMap &map = *stored;
        // The dictionary counts only if all its values are strings; otherwise the older list is
        // read. An empty dictionary passes, so having no defaults is respected and the older list
        // is not consulted.
        const bool allStrings = std::all_of(map.cbegin(), map.cend(), [](const QVariant &value) {
            return value.typeId() == QMetaType::QString;
        });
        if (allStrings) {
            // An entry whose mode is not known is skipped, and the others still apply.
            for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
                if (const std::optional<PreviewMode> mode = PreviewModes::fromRawValue(entry->toString()))
                    modes.insert(entry.key(), *mode);
            return modes;
        }
    }
    for (const QString &key : m_defaults.stringArrayForKey(olderModesKey).value_or(QStringList()))
        modes.insert(key, PreviewMode::preview);
    return modes;
}

void Workspace::setPreviewModesOpeningByDefault(const QHash<QString, PreviewMode> &modes)
{
    QVariantMap stored;
    for (auto entry = modes.cbegin(); entry != modes.cend(); ++entry)
        if (*entry != PreviewMode::source)
            stored.insert(entry.key(), PreviewModes::rawValue(*entry));
    m_defaults.set(stored, modesKey);
    // The new dictionary now holds everything, so the older list is removed.
    m_defaults.removeObject(olderModesKey);
}

PreviewMode Workspace::openingPreviewMode(const EditorDocument &document) const
{
    const std::optional<PluginPreviewProvider> provider = previewProvider(document);
    if (!provider)
        return PreviewMode::source;
    return previewModesOpeningByDefault().value(provider->key(), PreviewMode::source);
}

void Workspace::openPreviewsOfLoadedPlugins()
{
    bool switched = false;
    for (EditorDocument *document : std::as_const(m_documents)) {
        const PreviewMode mode = openingPreviewMode(*document);
        if (mode == PreviewMode::source)
            continue;
        // A document opened before its plugin was loaded had no provider and started as source.
        // Only such sessions are switched; one already in another mode keeps it.
        for (const auto &session : document->sessions())
            if (session->previewMode() == PreviewMode::source) {
                session->setPreviewMode(mode);
                switched = true;
            }
    }
    if (switched)
        emit changed();
}

QList<PreviewNode> Workspace::renderPreview(const EditorDocument &document, const PluginPreviewProvider &provider)
{
    // The size is checked before the whole text is put together as one string, which spares that
    // work for a text that will not be rendered.
    if (const qint64 bytes = previewedBytes(document.textStorage()); bytes >= PreviewFailureNodes::largestPreviewed)
        return PreviewFailureNodes::tooLarge(bytes);
    const QString text = document.textStorage().string();
    // The provider is looked up again by its key, because its plugin may have been unloaded since
    // the caller obtained it.
    if (const auto found = plugins().preview(provider.key()))
        return found->first->renderPreview(found->second.previewID, text);
    return {PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("This preview's plugin is not loaded."))}, -1)};
}
