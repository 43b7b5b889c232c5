#pragma once

#include <QLoggingCategory>

// What plug-ins' files and stores report: "halvenor.plugins".
Q_DECLARE_LOGGING_CATEGORY(lcPlugins)
