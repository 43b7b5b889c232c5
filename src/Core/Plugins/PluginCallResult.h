#pragma once

#include <QString>
#include <QVariant>

#include <expected>

// What a host method gives its script: a value (an invalid QVariant for nothing), or the
// message of the Error the script receives instead.
using PluginCallResult = std::expected<QVariant, QString>;
