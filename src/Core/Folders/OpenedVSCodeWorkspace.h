#pragma once

#include "Core/Folders/WorkspaceFolder.h"

#include <QList>
#include <QString>
#include <QStringList>

// A ".code-workspace" file as a window takes it: its name (the file's base name), the folders
// that exist, and the enabled exclusion patterns, each list in ascending order.
struct OpenedVSCodeWorkspace {
    QString name;
    QList<WorkspaceFolder> folders;
    QStringList fileExclusions;
    QStringList searchExclusions;

    friend bool operator==(const OpenedVSCodeWorkspace &, const OpenedVSCodeWorkspace &) = default;
};
