// The snapshot button Command1: the picture of the client area without Check1
// and Command1, its BMP, the converter and what the status line says.

#include "command_fixture.h"
#include "gui_suite.h"
#include "program_search_path.h"

#include "app/file_path_text.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"
#include "view/chart_area.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

using namespace mardo;
using namespace mardo::test;

namespace {

// A window with a decoded KISS log, shown, snapshots going to "my shots/".
struct SnapshotScene {
    // `dir` comes first because later members are built from it in declaration order.
    TempDir dir;
    StartedWindow w;
    MainWindow& window = *w.window;
    std::string input;
    // The folder name holds a space, so the paths passed on must survive it.
    std::string shots = (dir.path() / "my shots").string() + "/";
    std::string converterFolder = (dir.path() / "bin").string();

    // The default input name holds a space, ";", "$" and parentheses, which a shell would split or
    // expand.
    explicit SnapshotScene(const std::string& inputName = "pass 1;$(x).kss")
    {
        std::filesystem::create_directory(shots);
        std::filesystem::create_directory(converterFolder);
        input = dir.write(inputName, KissLogOf(Beacons(1, 5)));
        ScriptTheOpenDialog(window).answers.push_back(Chosen({QString::fromStdString(input)}));
        window.actions().MenuFileOpen->trigger();
        QVERIFY(Decoded(window));
        // Set after decoding, so the snapshot goes to "my shots/" and not to the default folder.
        window.settings().ImageDirectory = shots;
        window.show();
    }

    // A stand-in converter that writes its arguments, one a line, beside itself.
    std::string installConverter() const
    {
        const std::string script = dir.write("bin/nconvert", "#!/bin/sh\n"
                                                             "printf '%s\\n' \"$@\" > \"${0%/*}/arguments.txt\"\n");
        // owner_all makes the script executable.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return converterFolder + "/arguments.txt";
    }

    QWidget* styleBox() const { return window.chartArea()->styleBox(); }
    QPushButton* button() const { return window.bottomLine()->snapshotButton(); }
    QString statusText() const { return window.bottomLine()->statusLine()->text(); }
};

QImage regionOf(const QImage& picture, const MainWindow& window, const QWidget* widget)
{
    // The widget's top-left is mapped into client-area coordinates and cropped to the widget's
    // size.
    const QRect area(widget->mapTo(window.clientArea(), QPoint(0, 0)), widget->size());
    // Both pictures are converted to one format, so a BMP read from disk compares equal to a
    // grabbed one.
    return picture.copy(area).convertToFormat(QImage::Format_RGB32);
}

// The client area as it looks now, and with the two controls hidden.
std::pair<QImage, QImage> clientAreaWithAndWithout(SnapshotScene& scene)
{
    const QImage with = scene.window.clientArea()->grab().toImage();
    scene.styleBox()->hide();
    scene.button()->hide();
    const QImage without = scene.window.clientArea()->grab().toImage();
    // The controls are shown again so later checks see the window as the snapshot left it.
    scene.styleBox()->show();
    scene.button()->show();
    return {with, without};
}

} // namespace

class WindowSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void pictureIsSavedAndHandedToTheConverter()
    {
        SnapshotScene scene;
        // Exposure is awaited so the grabs below render real pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        const std::string arguments = scene.installConverter();
        const ProgramSearchPath path(scene.converterFolder);

        scene.button()->click();

        const std::string bmp = scene.shots + "pass 1;$(x).bmp";
        QCOMPARE(scene.statusText(), FilePathText(scene.shots + "pass 1;$(x).png") + " converted and saved");
        QVERIFY(!scene.styleBox()->isHidden());
        QVERIFY(!scene.button()->isHidden());

        const QImage picture(FilePathText(bmp), "BMP");
        QCOMPARE(picture.size(), QSize(MainWindow::ClientWidth, MainWindow::ClientHeight));
        const auto [with, without] = clientAreaWithAndWithout(scene);
        // At each control's place, the saved picture matches the grab with the controls hidden and
        // differs from the grab with them, which shows they were hidden while capturing.
        for (const QWidget* hidden : {scene.styleBox(), static_cast<QWidget*>(scene.button())}) {
            QCOMPARE(regionOf(picture, scene.window, hidden), regionOf(without, scene.window, hidden));
            QVERIFY(regionOf(picture, scene.window, hidden) != regionOf(with, scene.window, hidden));
        }

        // One argument each, the path whole: no shell in between.
        QTRY_VERIFY(QFile::exists(FilePathText(arguments)));
        // Retried until it matches or times out. The last, empty element comes from the final
        // newline, and the BMP path stays one whole argument despite its ";" and "$(x)".
        QTRY_COMPARE(QString::fromStdString(ReadBytes(arguments)).split('\n'),
                     (QStringList{"-out", "png", "-colors", "256", "-quiet", "-D", FilePathText(bmp), ""}));
        // The input log is left byte for byte as written.
        QCOMPARE(ReadBytes(scene.input), KissLogOf(Beacons(1, 5)));
    }

    void withoutTheConverterTheBmpStays()
    {
        SnapshotScene scene;
        const ProgramSearchPath path(scene.converterFolder); // no converter there
        MessageBoxAnswerer boxes;

        scene.button()->click();

        const std::string bmp = scene.shots + "pass 1;$(x).bmp";
        // Exactly one message box appears for the missing converter.
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("nconvert.exe not found"));
        QCOMPARE(boxes.shown[0].title, QString("Error"));
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Information);
        // Without conversion, the status names the BMP and says only "saved".
        QCOMPARE(scene.statusText(), FilePathText(bmp) + " saved");
        QVERIFY(!QImage(FilePathText(bmp), "BMP").isNull());
        QVERIFY(!scene.button()->isHidden());
    }

    void unwritablePictureIsNamedAndTheControlsComeBack()
    {
        SnapshotScene scene;
        // The folder does not exist and is not created, so the write fails with the system's
        // message.
        scene.window.settings().ImageDirectory = (scene.dir.path() / "missing").string() + "/";
        scene.installConverter();
        const ProgramSearchPath path(scene.converterFolder);
        MessageBoxAnswerer boxes;

        scene.button()->click();

        QCOMPARE(scene.statusText(), "could not write " + FilePathText((scene.dir.path() / "missing").string()) +
                                         "/pass 1;$(x).bmp: No such file or directory");
        QVERIFY(!scene.styleBox()->isHidden());
        QVERIFY(!scene.button()->isHidden());
        // A write failure is reported on the status line only, without a message box.
        QVERIFY(boxes.shown.empty());
    }

    void snapshotNeverReplacesTheInput()
    {
        // The input sits in the image folder under the name the snapshot would take.
        SnapshotScene scene("pass.bmp"); // a KISS log under an unlucky name
        scene.window.settings().ImageDirectory = scene.dir.path().string() + "/";
        const ProgramSearchPath path(scene.converterFolder);
        MessageBoxAnswerer boxes;

        scene.button()->click();

        QCOMPARE(ReadBytes(scene.input), KissLogOf(Beacons(1, 5)));
        // The snapshot gets "-snapshot" added to its name instead of overwriting the input.
        QCOMPARE(scene.statusText(), FilePathText(scene.dir.file("pass-snapshot.bmp")) + " saved");
    }

    void withoutAnInputFileNothingIsSaved()
    {
        StartedWindow w;
        TempDir dir;
        w.window->settings().ImageDirectory = dir.path().string() + "/";
        // No file has been opened, so the click has no input to name a picture after.
        w.window->bottomLine()->snapshotButton()->click();
        QCOMPARE(w.window->bottomLine()->statusLine()->text(), QString("no input file"));
        // Nothing is written to the image folder.
        QVERIFY(std::filesystem::is_empty(dir.path()));
    }
};

QTEST_MAIN(WindowSnapshotTest)
#include "window_snapshot_test.moc"
