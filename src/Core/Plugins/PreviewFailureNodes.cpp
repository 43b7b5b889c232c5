/*
 * Builds the short block lists a preview pane shows when there is no render to draw. Each message
 * ends in the paragraph made by note(), and the two about a failed render put a level 3 heading
 * above it.
 */
#include "Core/Plugins/PreviewFailureNodes.h"

#include "Core/Plugins/PluginQuotedName.h"

namespace PreviewFailureNodes {

QList<PreviewNode> note(const QString &text)
{
    return {PreviewNode::paragraph({PreviewSpan::plain(text)}, -1)};
}

QList<PreviewNode> couldNotDraw(const QString &reason)
{
    return QList<PreviewNode>{PreviewNode::heading(3, {PreviewSpan::plain(QStringLiteral("Could not draw this preview"))}, -1)}
           + note(reason);
}

QList<PreviewNode> returnedPromise()
{
    return QList<PreviewNode>{PreviewNode::heading(3, {PreviewSpan::plain(QStringLiteral("This preview returned a promise"))}, -1)}
           + note(QStringLiteral("render(text) has to return nodes, not a promise. A preview is drawn from the text it "
                                 "was handed."));
}

QList<PreviewNode> tooLarge(qint64 bytes)
{
    // The integer division drops any part of a megabyte: 10485760 bytes reads as 10 MB, and so
    // does 11534335.
    return note(QStringLiteral("This file is too large to preview (%1 MB).").arg(bytes / (1024 * 1024)));
}

QList<PreviewNode> noLongerProvided(const QString &previewID)
{
    return note(QStringLiteral("This plugin no longer provides a preview called ") + pluginQuotedName(previewID) + u'.');
}

} // namespace PreviewFailureNodes
