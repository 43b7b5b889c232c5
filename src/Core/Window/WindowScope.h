#pragma once

#include <QString>

#include <optional>

// The identity of one editor window: "main", or an upper-case UUID string. Every key the window
// keeps in the user defaults carries its suffix, and so do file names derived from it, which is
// why ids read back from storage are checked before they are used.
struct WindowScope {
    QString id;

    static WindowScope main();
    // A new scope with a fresh upper-case UUID as its id.
    static WindowScope unique();
    // The scope for a stored id: only "main" or a canonical UUID string (either case, as
    // written by an older run or by hand) is accepted, anything else is nullopt.
    static std::optional<WindowScope> fromStored(const QString &id);

    // "" for the window whose id is exactly "main", else "." and the id.
    QString suffix() const;
    // `base` followed by the window suffix: the per-window form of a user-defaults key.
    QString key(const QString &base) const;

    friend bool operator==(const WindowScope &, const WindowScope &) = default;
};

size_t qHash(const WindowScope &scope, size_t seed = 0) noexcept;
