#pragma once

#include <QString>

// Why a file list could not be handed to the running instance, or why the instance refused it.
// The message is shown to the person who ran the command.
struct InstanceChannelError {
    QString message;

    friend bool operator==(const InstanceChannelError &, const InstanceChannelError &) = default;
};
