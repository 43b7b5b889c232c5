#include "App/StartupProbe.h"

#include "App/EditorWindowView.h"
#include "Core/Workspace/Workspace.h"
#include "Views/FirstPaint.h"

#include <QDateTime>
#include <QPointer>

#include <cstdio>

namespace StartupProbe {

void watch(EditorWindowView &window)
{
    if (!qEnvironmentVariableIsSet("HALVENOR_REPORT_FIRST_PAINT"))
        return;
    const QPointer<EditorWindowView> watched(&window);
    FirstPaint::watch(
        window,
        [] {
            std::fprintf(stderr, "halvenor-first-paint %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
        },
        [watched] { return watched && !watched->workspace().documents().isEmpty(); });
}

} // namespace StartupProbe
