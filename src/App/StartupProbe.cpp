#include "App/StartupProbe.h"

#include "App/EditorWindowView.h"
#include "Core/Workspace/Workspace.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Watches every paint in the application until the window's first one with a document.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(EditorWindowView &window) : QObject(&window), m_window(&window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_reported || !m_window)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window || m_window->workspace().documents().isEmpty())
            return false;
        m_reported = true;
        // Once this paint has run and reached the screen.
        QTimer::singleShot(0, this, [this] {
            std::fprintf(stderr, "halvenor-first-paint %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
            qApp->removeEventFilter(this);
        });
        return false;
    }

private:
    QPointer<EditorWindowView> m_window;
    bool m_reported = false;
};

} // namespace

namespace StartupProbe {

void watch(EditorWindowView &window)
{
    if (qEnvironmentVariableIsSet("HALVENOR_REPORT_FIRST_PAINT"))
        new FirstPaintWatcher(window);
}

} // namespace StartupProbe
