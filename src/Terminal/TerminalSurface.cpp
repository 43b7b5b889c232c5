/*
 * Finds out whether OpenGL works by making a throwaway context, and paints a widget through a
 * callback. The constructor does not run checkContext itself, so a caller that wants the reason
 * for a failure asks before it builds a surface.
 */
#include "Terminal/TerminalSurface.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>

namespace {

TerminalSurface::ContextCheck &replacedContextCheck()
{
    // An empty check means that none was put in, and checkContext then makes the trial context.
    static TerminalSurface::ContextCheck check;
    return check;
}

std::expected<void, QString> makeTrialContext()
{
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return std::unexpected(QObject::tr("No OpenGL context could be made on the platform \"%1\".").arg(QGuiApplication::platformName()));
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // Creating a context does not show that it can be used: it must also become current on a
    // surface.
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::unexpected(QObject::tr("An OpenGL context was made on the platform \"%1\" but could not be used.").arg(QGuiApplication::platformName()));
    context.doneCurrent();
    return {};
}

} // namespace

TerminalSurface::TerminalSurface(Paint paint, QWidget *parent)
    : QOpenGLWidget(parent)
    , m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

std::expected<void, QString> TerminalSurface::checkContext()
{
    if (const ContextCheck &check = replacedContextCheck())
        return check();
    return makeTrialContext();
}

void TerminalSurface::setContextCheck(ContextCheck check)
{
    replacedContextCheck() = std::move(check);
}

void TerminalSurface::paintGL()
{
    QPainter painter(this);
    m_paint(painter, rect());
}
