#pragma once

#include <QSet>
#include <QString>

// A preview a plug-in declared: which documents it renders (by lower-cased file extension, or
// by language id for documents without one) and under which title.
struct PluginPreviewProvider {
    QString pluginID;
    QString pluginName;
    QString previewID;
    QString title;
    QSet<QString> fileExtensions;
    QSet<QString> languageIDs;

    // How remembered modes and rendering address the provider: plug-in id, "/", preview id.
    QString key() const { return pluginID + u'/' + previewID; }

    friend bool operator==(const PluginPreviewProvider &, const PluginPreviewProvider &) = default;
};
