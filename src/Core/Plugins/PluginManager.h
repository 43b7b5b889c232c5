#pragma once

#include "Core/Plugins/PluginPreviewProvider.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class PluginPreviewSource;

// The plug-ins of one window. Made with the window and cheap until a plug-in is loaded.
class PluginManager : public QObject {
    Q_OBJECT

public:
    explicit PluginManager(QObject *parent = nullptr) : QObject(parent) {}

    // Loads the window's enabled plug-ins afresh. Loading comes with the plug-in runtime;
    // until then there is nothing to load.
    void reload() {}

    // The loaded plug-ins that offer previews, in the manager's order. The manager does not
    // own them; whoever loads a plug-in sets the list again when it unloads it.
    const QList<PluginPreviewSource *> &previewSources() const { return m_previewSources; }
    void setPreviewSources(const QList<PluginPreviewSource *> &sources);

    // The first preview, over the plug-ins in order and each one's previews in order, that
    // serves a document: by the file name's lower-cased extension when it has one (the
    // language then does not count), else by the lower-cased language id.
    std::optional<PluginPreviewProvider> preview(const QString &fileName, const QString &languageID) const;
    // The first loaded plug-in with a preview under `key` ("plug-in id/preview id"), and that
    // preview.
    std::optional<std::pair<PluginPreviewSource *, PluginPreviewProvider>> preview(const QString &key) const;

signals:
    void changed();

private:
    QList<PluginPreviewSource *> m_previewSources;
};
