// The web-page import window, a program of its own so that the editor never links Qt WebEngine
// and gets its memory back when the window closes. The editor hands it the plug-in's name as
// one JSON line on standard input, {"plugin": name}, never as an argument: Qt and Chromium both
// read options from the arguments. On "Import" it prints the capture as one compact JSON line
// and exits 0; closed, it prints nothing and exits 0.
#include "WebImport/WebImportModel.h"
#include "WebImport/WebImportWindow.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString pluginNameFromInput()
{
    std::string line;
    std::getline(std::cin, line);
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object().value(u"plugin"_qs).toString();
}

// Chromium refuses to start as root with its sandbox; containers and CI run as root.
void allowRunningAsRoot()
{
    if (geteuid() != 0)
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("halvenor-webimport: running as root, so the web view runs without its sandbox\n", stderr);
}

void printPage(const QJsonObject &page)
{
    const QByteArray line = QJsonDocument(page).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Gone with the editor that started it, even when the editor was killed.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0;
    const QString pluginName = pluginNameFromInput();
    allowRunningAsRoot();
    // The engine describes its graphics set-up at every start, into the editor's own log.
    QLoggingCategory::setFilterRules(u"qt.webenginecontext.info=false"_qs);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    WebImportModel model;
    WebImportWindow window(model, pluginName);
    QObject::connect(&model, &WebImportModel::finished, &application, [](const std::optional<QJsonObject> &page) {
        if (page)
            printPage(*page);
        // The editor learns the import's end from this program's end. An orderly shutdown of
        // the engine takes seconds and keeps nothing worth keeping (the profile is off the
        // record); its helper processes end when this one's channel to them closes.
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show();
    window.raise();
    window.activateWindow();
    return application.exec();
}
