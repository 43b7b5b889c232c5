#pragma once

#include "Core/Plugins/PluginPreviewProvider.h"
#include "Core/Preview/PreviewNode.h"

#include <QList>
#include <QString>

// What the window asks of one loaded plug-in about its previews. The plug-in runtime
// implements it; the plug-in manager lists the loaded ones in its order.
class PluginPreviewSource {
public:
    virtual ~PluginPreviewSource() = default;

    // The previews the plug-in registered, in registration order.
    virtual QList<PluginPreviewProvider> previews() const = 0;
    // The blocks of `text` rendered by the preview `previewID`; failures come back as blocks.
    virtual QList<PreviewNode> renderPreview(const QString &previewID, const QString &text) = 0;
};
