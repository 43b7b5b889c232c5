/*
 * Pairs each kind of error with its message: a fixed translated sentence for three kinds, the
 * caller's own detail for the other two.
 */
#include "Core/Agent/AgentProfileError.h"

#include <QCoreApplication>

AgentProfileError AgentProfileError::of(Kind kind, QString detail)
{
    switch (kind) {
    case Kind::unsupportedSchema:
        return {kind, QCoreApplication::translate("AgentProfileError", "The agent profile needs a newer version of Halvenor.")};
    case Kind::invalidProfile:
        return {kind,
                QCoreApplication::translate("AgentProfileError", "The agent profile contains invalid model information.")};
    case Kind::invalidResponse:
        return {kind,
                QCoreApplication::translate("AgentProfileError", "The agent profile server returned an unexpected response.")};
    case Kind::undecodable:
    case Kind::transport:
        break;
    }
    // Only these kinds keep `detail`; for the others above it is dropped.
    return {kind, std::move(detail)};
}
