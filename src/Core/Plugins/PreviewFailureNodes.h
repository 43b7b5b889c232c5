#pragma once

#include "Core/Preview/PreviewNode.h"

#include <QList>
#include <QString>

// What a preview pane shows in place of a plug-in's blocks when its render could not give them:
// the same words whoever ran the script.
namespace PreviewFailureNodes {

// A paragraph of `text` alone, as the notes of a preview are shown.
QList<PreviewNode> note(const QString &text);
// "Could not draw this preview" over the reason.
QList<PreviewNode> couldNotDraw(const QString &reason);
// The render handed back a promise rather than blocks.
QList<PreviewNode> returnedPromise();
// A document of `bytes` too large to hand to a preview's script (`largestPreviewed` or more).
QList<PreviewNode> tooLarge(qint64 bytes);
// Documents from this size on are not previewed: parsing them would hold the plug-in's
// context, and the window with it, for seconds.
inline constexpr qint64 largestPreviewed = qint64(10) * 1024 * 1024;
// The plug-in has no preview `previewID` any more.
QList<PreviewNode> noLongerProvided(const QString &previewID);

} // namespace PreviewFailureNodes
