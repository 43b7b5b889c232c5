#pragma once

#include "Core/DefaultEditor/DefaultEditorGroup.h"
#include "Core/DefaultEditor/DefaultEditorRow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DefaultApplications;

// What making Halvenor the default editor for its text types needs apart from any view: the
// families of extensions a person recognises, the MIME types our desktop entry declares, the
// rows of types those give, and the claim that asks the system for one type after another.
namespace DefaultEditor {

// The desktop entry the system knows the program by, in the applications folders.
inline const QString desktopFileName = QStringLiteral("com.halvenor.editor.desktop");

// The eight families, in the order the chooser lists them.
const QList<Group> &groups();
// The family of every declared text type that no family above lists.
const Group &otherGroup();

// The MIME types of the "MimeType=" line of a desktop entry's "[Desktop Entry]" group, in the
// order written; empty without one.
QStringList declaredMimeTypes(const QString &desktopEntry);

// The families' rows for `declaredTypes`, in the order of `groups` and then the other-files
// row; a family without any usable type is left out. Each type is in one row only.
QList<Row> rows(const QStringList &declaredTypes);

// Asks `system`, strictly one type after another, to make `desktopFile` the default for each
// of `types`, calling `progress` with the number handled so far after each answer. Stops
// before the next question once `cancelled` holds. A declined type does not stop the rest:
// whether a type changed is found out by asking the system afterwards. Blocks; runs on a worker.
void claim(const QStringList &types, const QString &desktopFile, DefaultApplications &system,
           const std::function<void(int)> &progress, const std::function<bool()> &cancelled);

} // namespace DefaultEditor
