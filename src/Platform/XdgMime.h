#pragma once

#include "Platform/DefaultApplications.h"

#include <QString>

#include <optional>

// The desktop's default applications through the freedesktop `xdg-mime` tool, which knows
// each desktop's own way of keeping them. Arguments go to the program directly, never through
// a shell.
class XdgMime : public DefaultApplications {
public:
    explicit XdgMime(QString program) : m_program(std::move(program)) {}

    // The installed `xdg-mime` on the search path; none when xdg-utils is not installed.
    static std::optional<QString> installed();

    QString defaultFor(const QString &mimeType) const override;
    bool makeDefault(const QString &desktopFile, const QString &mimeType) override;

    // How long one answer may take; a desktop that hangs must not hold the chooser for ever.
    static constexpr int timeoutMs = 20000;

private:
    QString m_program;
};
