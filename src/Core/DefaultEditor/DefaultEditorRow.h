#pragma once

#include "Core/DefaultEditor/DefaultEditorGroup.h"

#include <QString>
#include <QStringList>

namespace DefaultEditor {

// The part of a family that our desktop entry declares and the system knows.
struct Row {
    Group group;
    // The distinct MIME types of the row, in the order first met.
    QStringList types;
    // The extensions that led to those types, in the order met.
    QStringList extensions;

    const QString &id() const { return group.id; }

    bool operator==(const Row &) const = default;
};

} // namespace DefaultEditor
