/*
 * Puts the view in a top-level window and ties the window's life to the model's. When the model
 * reports its end the window hides, and closing the window cancels the import, which the model
 * ignores if it has already ended.
 */
#include "WebImport/WebImportWindow.h"

#include "WebImport/WebImportModel.h"
#include "WebImport/WebImportView.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

WebImportWindow::WebImportWindow(WebImportModel &model, const QString &pluginName)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_model(model),
      m_view(new WebImportView(model, this))
{
    setWindowTitle(titleFor(pluginName));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    resize(openingSize);
    // Follows resize(), since rect() must already have the opening size for the window to land in
    // the middle.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_view->addressField()->setFocus();
    connect(&model, &WebImportModel::finished, this, [this] { hide(); });
}

QString WebImportWindow::titleFor(const QString &pluginName)
{
    // The `+` turns a whole run into one space: "A\r\nB" becomes "A B".
    static const QRegularExpression lineBreaks(u"[\\r\\n\\x{2028}\\x{2029}\\x{85}\\v\\f]+"_qs);
    return u"Import Web Content — "_qs + QString(pluginName).replace(lineBreaks, u" "_qs);
}

void WebImportWindow::closeEvent(QCloseEvent *event)
{
    m_model.cancel();
    QWidget::closeEvent(event);
}
