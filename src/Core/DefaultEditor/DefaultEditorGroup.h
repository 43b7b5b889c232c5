#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace DefaultEditor {

// One family of file types the user can recognise ("Markdown and LaTeX"), by its extensions.
struct Group {
    // Stable key of the family.
    QString id;
    QString title;
    // Lower case, without the dot, in display order.
    QStringList extensions;
    // Shown under the family while it is not fully claimed.
    std::optional<QString> note;
    // The family's extensions are taken even when their type is not a kind of text.
    bool admitsNonText = false;

    bool operator==(const Group &) const = default;
};

} // namespace DefaultEditor
