// The least a Qt widget program can spend on a keystroke here, for bench/e2e to set beside the
// editors: a window of plain rows that repaints only the row typed in, and a status label
// with the caret's figures. No highlighting, undo, layout cache, backups or anything else an
// editor does; what it costs per key is the toolkit's and the display server's share.
//
//   typing-floor FILE LINE   shows FILE from LINE (1-based), the caret at that line's end;
//                            Ctrl+S writes the rows back to FILE.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QSaveFile>
#include <QStatusBar>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

class FloorView : public QWidget {
public:
    FloorView(QStringList lines, qsizetype line, QLabel *figures)
        : m_lines(std::move(lines)), m_top(std::max<qsizetype>(line - 10, 0)), m_line(line), m_figures(figures)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        if (m_lines.isEmpty())
            m_lines << QString();
        m_line = std::clamp<qsizetype>(m_line, 0, m_lines.size() - 1);
        showFigures();
    }

    bool save(const QString &path) const
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(m_lines.join(u'\n').toUtf8());
        file.write("\n");
        return file.commit();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_lines.insert(++m_line, QString());
            // Every row from the new one down moves.
            update(0, rowTop(m_line - 1), width(), height());
        } else if (!event->text().isEmpty() && event->text().front().isPrint()) {
            m_lines[m_line] += event->text();
            update(0, rowTop(m_line), width(), rowHeight());
        } else {
            QWidget::keyPressEvent(event);
            return;
        }
        showFigures();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().base());
        painter.setPen(palette().text().color());
        const qsizetype first = m_top + event->rect().top() / rowHeight();
        const qsizetype last = std::min<qsizetype>(m_top + event->rect().bottom() / rowHeight(), m_lines.size() - 1);
        for (qsizetype index = first; index <= last; ++index)
            painter.drawText(QPointF(4, rowTop(index) + fontMetrics().ascent()), m_lines.at(index));
    }

private:
    int rowHeight() const { return fontMetrics().height() + 2; }
    int rowTop(qsizetype index) const { return int(index - m_top) * rowHeight(); }

    void showFigures()
    {
        m_figures->setText(QStringLiteral("Ln: %1   Col: %2").arg(m_line + 1).arg(m_lines.at(m_line).size() + 1));
    }

    QStringList m_lines;
    qsizetype m_top;
    qsizetype m_line;
    QLabel *m_figures;
};

class FloorWindow : public QMainWindow {
public:
    FloorWindow(const QString &path, FloorView *view) : m_path(path), m_view(view) { setCentralWidget(view); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Save))
            m_view->save(m_path);
        else
            QMainWindow::keyPressEvent(event);
    }

private:
    QString m_path;
    FloorView *m_view;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        qCritical("usage: typing-floor FILE LINE");
        return 2;
    }
    QFile file(arguments.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("cannot read %s", qPrintable(arguments.at(1)));
        return 1;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    auto *figures = new QLabel;
    auto *view = new FloorView(std::move(lines), arguments.at(2).toLongLong() - 1, figures);
    FloorWindow window(arguments.at(1), view);
    window.statusBar()->addWidget(figures);
    window.resize(1100, 800);
    window.show();
    view->setFocus();
    return application.exec();
}
