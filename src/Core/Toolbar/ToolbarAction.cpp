/*
 * Works out from an action's stored fields alone whether it shows as on and what its help tag
 * says, changing nothing.
 */
#include "Core/Toolbar/ToolbarAction.h"

bool ToolbarAction::isOn() const
{
    switch (kind.kind) {
    case Kind::toggle:
        return kind.isOn;
    case Kind::choice:
        return kind.options.isEmpty() || kind.selected != kind.options.first().id;
    case Kind::share:
    case Kind::command:
        return false;
    }
    return false;
}

QString ToolbarAction::helpText() const
{
    return shortcut ? title + u" ("_qs + *shortcut + u')' : title;
}
