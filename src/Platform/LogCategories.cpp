/*
 * Defines the category objects the header declares; the two given QtInfoMsg start with debug
 * messages off, the others with every level on, until a logging rule says otherwise.
 */
#include "Platform/LogCategories.h"

Q_LOGGING_CATEGORY(lcFiles, "halvenor.files")
Q_LOGGING_CATEGORY(lcSettings, "halvenor.settings")
Q_LOGGING_CATEGORY(lcSession, "halvenor.session")
Q_LOGGING_CATEGORY(lcText, "halvenor.text")
Q_LOGGING_CATEGORY(lcFolders, "halvenor.folders")
Q_LOGGING_CATEGORY(lcIcons, "halvenor.icons", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCrypto, "halvenor.crypto")
Q_LOGGING_CATEGORY(lcUpdates, "halvenor.updates")
Q_LOGGING_CATEGORY(lcCommands, "halvenor.commands")
Q_LOGGING_CATEGORY(lcAlerts, "halvenor.alerts")
Q_LOGGING_CATEGORY(lcToolbar, "halvenor.toolbar", QtInfoMsg)
