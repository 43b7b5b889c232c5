#pragma once

#include <QOpenGLWidget>
#include <QString>

#include <expected>
#include <functional>

// The surface a terminal view draws on when it draws on the GPU: an OpenGL widget laid over
// the view's cells, painted by the view's own QPainter code (Qt's OpenGL paint engine turns it
// into GL calls). It takes no input: mouse and keys stay the view's.
class TerminalSurface : public QOpenGLWidget {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter &painter, const QRect &area)>;
    // Whether an OpenGL context can be made here, and if not why.
    using ContextCheck = std::function<std::expected<void, QString>()>;

    TerminalSurface(Paint paint, QWidget *parent);

    // Makes and drops a context the way the surface will: the reason it failed, if it did.
    static std::expected<void, QString> checkContext();
    // Replaces the check (an empty one puts the real one back), so that a machine whose
    // OpenGL works can be shown what one without it does.
    static void setContextCheck(ContextCheck check);

protected:
    void paintGL() override;

private:
    Paint m_paint;
};
