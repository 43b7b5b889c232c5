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
// The plug-in has no preview `previewID` any more.
QList<PreviewNode> noLongerProvided(const QString &previewID);

} // namespace PreviewFailureNodes
