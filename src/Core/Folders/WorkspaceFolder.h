#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One root folder of a window, with the display name a workspace file may give it.
struct WorkspaceFolder {
    QUrl url;
    std::optional<QString> name;

    friend bool operator==(const WorkspaceFolder &, const WorkspaceFolder &) = default;
};
