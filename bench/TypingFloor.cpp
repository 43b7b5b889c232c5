// The least a Qt widget program can spend on a keystroke here, for bench/e2e to set beside the
// editors: a window of plain rows that, for each key, asks for one repaint of the row typed in
// (from that row down after a Return) and does nothing else. The file's rows are never
// touched after loading: what is typed goes to the end of one string, and a Return notes where
// its row starts. No status bar, highlighting, undo, layout cache or backups; what it costs per
// key is the toolkit's and the display server's share.
//
//   typing-floor FILE LINE   shows FILE from LINE (1-based), the caret at that line's end;
//                            Ctrl+S writes the rows back to FILE with the typed text in place.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QList>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

class FloorView : public QWidget {
public:
    FloorView(const QString &path, QStringList lines, qsizetype line)
        : m_path(path), m_lines(std::move(lines)), m_top(std::max<qsizetype>(line - 10, 0)), m_line(line)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        if (m_lines.isEmpty())
            m_lines << QString();
        m_line = std::clamp<qsizetype>(m_line, 0, m_lines.size() - 1);
        m_typed.reserve(1 << 16);
        m_typedRowStarts.reserve(1 << 12);
        m_typedRowStarts << 0;
        const QFontMetrics metrics = fontMetrics();
        m_rowHeight = metrics.height() + 2;
        m_ascent = metrics.ascent();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Not QKeyEvent::matches: that looks the platform's key bindings up on every key.
        if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
            save();
            return;
        }
        const qsizetype row = m_line + m_typedRowStarts.size() - 1;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_typed += u'\n';
            m_typedRowStarts << m_typed.size();
            // Every row from the new one down moves.
            update(0, rowTop(row + 1), width(), height());
            return;
        }
        const QString text = event->text();
        if (text.isEmpty() || !text.front().isPrint()) {
            QWidget::keyPressEvent(event);
            return;
        }
        m_typed += text;
        update(0, rowTop(row), width(), m_rowHeight);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().base());
        painter.setPen(palette().text().color());
        const qsizetype typedRows = m_typedRowStarts.size();
        const qsizetype first = m_top + event->rect().top() / m_rowHeight;
        const qsizetype last = std::min<qsizetype>(m_top + event->rect().bottom() / m_rowHeight,
                                                   m_lines.size() - 1 + typedRows - 1);
        for (qsizetype index = first; index <= last; ++index) {
            const QPointF at(4, rowTop(index) + m_ascent);
            if (index < m_line) {
                painter.drawText(at, m_lines.at(index));
            } else if (index >= m_line + typedRows) {
                painter.drawText(at, m_lines.at(index - typedRows + 1));
            } else {
                const qsizetype typedRow = index - m_line;
                const qsizetype start = m_typedRowStarts.at(typedRow);
                const qsizetype end = typedRow + 1 < typedRows ? m_typedRowStarts.at(typedRow + 1) - 1 : m_typed.size();
                const QString typed = m_typed.sliced(start, end - start);
                painter.drawText(at, typedRow == 0 ? m_lines.at(m_line) + typed : typed);
            }
        }
    }

private:
    int rowTop(qsizetype index) const { return int(index - m_top) * m_rowHeight; }

    void save() const
    {
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (qsizetype index = 0; index < m_lines.size(); ++index) {
            file.write(m_lines.at(index).toUtf8());
            if (index == m_line)
                file.write(m_typed.toUtf8());
            file.write("\n");
        }
        file.commit();
    }

    const QString m_path;
    QStringList m_lines;
    qsizetype m_top;
    qsizetype m_line;
    // What was typed at the end of line m_line, and where each of its rows starts in it.
    QString m_typed;
    QList<qsizetype> m_typedRowStarts;
    int m_rowHeight = 0;
    int m_ascent = 0;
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
    FloorView view(arguments.at(1), std::move(lines), arguments.at(2).toLongLong() - 1);
    view.resize(1100, 800);
    view.show();
    view.setFocus();
    return application.exec();
}
