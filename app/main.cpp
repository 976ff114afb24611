#include "main_window.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("mardo-telemetry");

    mardo::MainWindow window;
    mardo::RunStartUp(window, QCoreApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
