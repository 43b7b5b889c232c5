/*
 * Shows a file's name, size and read progress over an editor pane and holds back keys typed there
 * until the text has arrived. The constructor builds the labels and bar, connects to the
 * document's loading signals and installs event filters on the pane, its text view and that view's
 * viewport. The filters fill m_keptKeys; when loading changes, the keys are sent on and the cover
 * deletes itself.
 */
#include "Editor/DocumentLoadingView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/EditorContainerView.h"

#include <QAbstractScrollArea>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

DocumentLoadingView::DocumentLoadingView(EditorDocument &document, EditorContainerView *covering)
    : QWidget(covering)
    , m_covering(covering)
    , m_title(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("documentLoading"));
    setAutoFillBackground(true);
    // In the editor's colours, so that the text takes the same place without a flash.
    const Theme theme = AppSettings::shared().currentTheme();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.background);
    colours.setColor(QPalette::WindowText, theme.foreground);
    setPalette(colours);

    m_title->setText(tr("Opening “%1”…").arg(document.displayName()));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    const qint64 size = document.url() ? QFileInfo(document.url()->toLocalFile()).size() : 0;
    m_detail->setText(QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(280);
    for (QLabel *label : {m_title, m_detail})
        label->setAlignment(Qt::AlignHCenter);

    auto *stack = new QVBoxLayout(this);
    stack->addStretch(1);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    stack->addWidget(m_detail, 0, Qt::AlignHCenter);
    stack->addSpacing(8);
    stack->addWidget(m_bar, 0, Qt::AlignHCenter);
    stack->addStretch(2);

    // Reading may already be under way, so the bar starts from the present share without waiting
    // for a signal.
    showProgress(document.loadProgress());
    connect(&document, &EditorDocument::loadProgressed, this,
            [this, &document] { showProgress(document.loadProgress()); });
    // A failed read takes the document away: the keys have nowhere to go.
    connect(&document, &EditorDocument::loadFailed, this, [this] { m_keptKeys.clear(); });
    // The keys go out while this widget still exists; deleteLater leaves the deletion to the event
    // loop.
    connect(&document, &EditorDocument::loadingChanged, this, [this] {
        typeKeptKeys();
        deleteLater();
    });

    covering->installEventFilter(this);
    QWidget *text = covering->scrollView();
    text->installEventFilter(this);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(text))
        area->viewport()->installEventFilter(this);
    setGeometry(covering->rect());
    raise();
    show();
}

// A share of 0.25 puts the bar at 250 of 1000; the range 0 to 0 makes Qt draw a busy indicator.
void DocumentLoadingView::showProgress(double progress)
{
    // Once the bytes are in, decoding them takes about as long again, with nothing to count.
    if (progress >= 1.0)
        m_bar->setRange(0, 0);
    else
        m_bar->setValue(int(progress * 1000));
}

DocumentLoadingView::~DocumentLoadingView() = default;

void DocumentLoadingView::typeKeptKeys()
{
    const QList<std::shared_ptr<QKeyEvent>> keys = std::exchange(m_keptKeys, {});
    // The filters come off before any key is sent, or eventFilter would catch the resent keys and
    // keep them again.
    m_covering->scrollView()->removeEventFilter(this);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_covering->scrollView()))
        area->viewport()->removeEventFilter(this);
    for (const std::shared_ptr<QKeyEvent> &key : keys) {
        QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                        ushort(key->count()));
        QCoreApplication::sendEvent(m_covering->scrollView(), &again);
    }
}

bool DocumentLoadingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parentWidget() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt's event does not outlive its delivery, so a copy is kept; returning true stops the
        // press from reaching the text.
        m_keptKeys << std::make_shared<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->text(),
                                                  key->isAutoRepeat(), ushort(key->count()));
        return true;
    }
    // A child added to the pane would lie above the cover, so the cover is raised again. The event
    // still goes on to the pane.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}
