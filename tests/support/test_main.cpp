// The main of every test program: a private HOME for the whole process and fixed fonts, locale
// and time zone before Qt starts, an offscreen QApplication so widget tests run without a
// display, then GoogleTest.

#include "support/TestEnvironment.h"

#include "Platform/AtomicFile.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // As the program does, so that tests of file-size limits see failed writes.
    AtomicFile::ignoreFileSizeSignal();

    QTemporaryDir processRoot(QDir::tempPath() + QStringLiteral("/halvenor-test-XXXXXX"));
    if (!processRoot.isValid())
        return 2;
    TestEnvironment::setProcessRoot(processRoot.path());
    TestEnvironment::redirectUserFolders(processRoot.path());
    TestEnvironment::useFixedDesktop(QStringLiteral(HALVENOR_TEST_FONTCONFIG));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt WebEngine starts inside a test program only when the application object was made
    // with shared OpenGL contexts; nothing else notices them.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
