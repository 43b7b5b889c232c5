#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One root folder of a window, with the display name a workspace file may give it.
struct WorkspaceFolder {
    QUrl url;
    std::optional<QString> name;

    // What the views call it: its name when set and not empty, else its folder's own name.
    QString title() const;

    friend bool operator==(const WorkspaceFolder &, const WorkspaceFolder &) = default;
};
