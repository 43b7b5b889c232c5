#pragma once

#include <QLoggingCategory>

// The program's logging categories, one per area, each named "halvenor.<area>", so that one area
// can be silenced or made verbose with QT_LOGGING_RULES (for example
// QT_LOGGING_RULES="halvenor.icons.debug=true").

// Writing and replacing files on disk.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
// The settings files of the user-defaults layer.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// Saved window sessions and the backups of unsaved text.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
// The text system: misuse of storage edits and undo groups.
Q_DECLARE_LOGGING_CATEGORY(lcText)
// Watching folders for changes on disk.
Q_DECLARE_LOGGING_CATEGORY(lcFolders)
// Symbol names without an icon; quiet unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcIcons)
// Loading the system's crypto library for digests.
Q_DECLARE_LOGGING_CATEGORY(lcCrypto)
Q_DECLARE_LOGGING_CATEGORY(lcUpdates)
// Commands asked for by name that no one registered.
Q_DECLARE_LOGGING_CATEGORY(lcCommands)
// Alerts that came when no one was there to show them.
Q_DECLARE_LOGGING_CATEGORY(lcAlerts)
// Rebuilds of a window's toolbar; quiet unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcToolbar)
