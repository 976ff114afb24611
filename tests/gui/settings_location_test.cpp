// Where an installed copy finds conf.ini and puts its snapshots: beside the
// program first, then the user's folders.

#include "effective_user.h"
#include "gui_suite.h"
#include "program_search_path.h"

#include "app/main_window.h"
#include "app/window_commands.h"
#include "gui_fixture.h"
#include "tests/support/temp_dir.h"
#include "view/bottom_line.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <optional>

using namespace mardo;
using namespace mardo::test;
namespace fs = std::filesystem;

namespace {

// An environment variable for the life of the object; nothing unsets it.
class Environment {
public:
    // The old value and whether it was set are taken before anything changes, so the destructor
    // can put them back. An empty optional unsets the variable. A present but empty byte array
    // goes through qputenv instead, which is what the "XDG_CONFIG_HOME empty" row needs.
    Environment(const char* name, const std::optional<QByteArray>& value) : name_(name), saved_(qgetenv(name))
    {
        // qgetenv gives an empty array both for an unset variable and for one set to "", so this
        // flag is what tells the two apart on restore.
        had_ = qEnvironmentVariableIsSet(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Restores the earlier state, so a variable one row sets does not leak into the next row or
    // test. A variable that was set gets its old value back; one that was unset is unset again.
    ~Environment()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    // Copies are disabled because each copy would restore the same variable again when destroyed.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    // Only the pointer is kept. Every caller here passes a string literal, which outlives the
    // object.
    const char* name_;
    QByteArray saved_;
    bool had_ = false;
};

// Appending an empty component adds a trailing separator, for example "/tmp/x/program" becomes
// "/tmp/x/program/". That is the form the default ImageDirectory takes.
std::string prefix(const fs::path& folder)
{
    return (folder / "").string();
}

// Every permission bit, so folders and files stay reachable when the test runs under another
// effective user.
constexpr fs::perms OpenToAll = fs::perms::all;

} // namespace

class SettingsLocationTest : public QObject {
    Q_OBJECT
private slots:
    // Each row: which conf.ini files exist and what XDG_CONFIG_HOME says;
    // the IMAGE_PATH of each file tells which one was read.
    void settingsFileLookup_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("configHome"); // "-": unset; relative to the row's folder otherwise
        QTest::addColumn<QString>("read");       // "beside", "xdg", "home" or "" for none
        // The rows follow the lookup order: the file beside the program first, then an absolute
        // XDG_CONFIG_HOME, then ~/.config when the variable is unset, empty or relative.
        QTest::newRow("beside the program wins") << true << "xdg"
                                                 << "beside";
        QTest::newRow("else XDG_CONFIG_HOME") << false << "xdg"
                                              << "xdg";
        QTest::newRow("XDG_CONFIG_HOME unset: ~/.config") << false << "-"
                                                          << "home";
        QTest::newRow("XDG_CONFIG_HOME empty: ~/.config") << false << ""
                                                          << "home";
        QTest::newRow("XDG_CONFIG_HOME relative: ~/.config") << false << "relative"
                                                             << "home";
        // The "empty" folder exists but holds no conf.ini, so no file is read and ImageDirectory
        // falls back to the program folder plus a separator.
        QTest::newRow("XDG_CONFIG_HOME without the file") << false << "empty"
                                                          << "";
    }

    void settingsFileLookup()
    {
        QFETCH(bool, beside);
        QFETCH(QString, configHome);
        QFETCH(QString, read);
        TempDir dir;
        // Each file names its own label in IMAGE_PATH, so the result shows which file was read.
        // For example, label "xdg" gives "/from-xdg/".
        const auto conf = [&](const std::string& folder, const std::string& label) {
            fs::create_directories(dir.path() / folder);
            dir.write(folder + "/conf.ini", "IMAGE_PATH = /from-" + label + "/\r\n");
        };
        // The program folder is always made, because the window starts from it even when no
        // conf.ini lies beside it.
        fs::create_directories(dir.path() / "program");
        if (beside)
            conf("program", "beside");
        // The XDG and home files exist in every row; only the environment decides which one can be
        // reached.
        conf("xdg/mardo-telemetry", "xdg");
        conf("home/.config/mardo-telemetry", "home");
        conf("relative/mardo-telemetry", "relative"); // never read: not an absolute path
        fs::create_directories(dir.path() / "empty");

        // HOME points inside the temporary folder, so ~/.config resolves to the "home" file
        // written above and never to the real user's.
        const Environment home("HOME", QByteArray::fromStdString(dir.file("home")));
        // "-" maps to unset. "" and "relative" are passed as they stand. Any other value becomes
        // an absolute folder in the row's directory, for example "xdg" becomes <dir>/xdg.
        const std::optional<QByteArray> xdg =
            configHome == "-" ? std::nullopt
            : configHome.isEmpty() || configHome == "relative"
                ? std::optional<QByteArray>(configHome.toUtf8())
                : std::optional<QByteArray>(QByteArray::fromStdString(dir.file(configHome.toStdString())));
        const Environment configHomeVariable("XDG_CONFIG_HOME", xdg);
        const QString cwd = QDir::currentPath();
        // With the working directory here, a relative XDG_CONFIG_HOME would find a real file.
        // Expecting "home" therefore shows the relative value is rejected, not merely
        // unresolvable.
        QDir::setCurrent(QString::fromStdString(dir.path().string())); // where "relative" would be found

        MainWindow window(StartedWindow::Setup(QString::fromStdString(dir.file("program"))));
        // Restored as soon as the window is built, so later checks and rows run in the original
        // directory.
        QDir::setCurrent(cwd);
        // No file read means the program folder with a trailing separator; otherwise
        // "/from-<label>/".
        const std::string expected =
            read.isEmpty() ? prefix(dir.path() / "program") : "/from-" + read.toStdString() + "/";
        QCOMPARE(window.settings().ImageDirectory, expected);
    }

    // A copy in a folder its user cannot write to: without IMAGE_PATH the
    // snapshot goes to the user's pictures folder, made when missing.
    void snapshotWithoutWritableProgramFolder_data()
    {
        QTest::addColumn<bool>("programFolderWritable");
        QTest::addColumn<QByteArray>("confIni");
        QTest::addColumn<QString>("shotFolder"); // relative to the row's folder
        QTest::newRow("writable: the program's folder") << true << QByteArray() << "program";
        QTest::newRow("read-only: ~/Pictures") << false << QByteArray() << "home/Pictures";
        // %1 is replaced by the row's folder, so IMAGE_PATH becomes the absolute <dir>/shots/.
        QTest::newRow("read-only, IMAGE_PATH set: as set") << false << QByteArray("IMAGE_PATH = %1/shots/") << "shots";
    }

    void snapshotWithoutWritableProgramFolder()
    {
        QFETCH(bool, programFolderWritable);
        QFETCH(QByteArray, confIni);
        QFETCH(QString, shotFolder);
        TempDir dir;
        // Everything is opened to all so that a changed effective user can still walk into and
        // read these folders.
        fs::permissions(dir.path(), OpenToAll);
        for (const char* folder : {"program", "home", "shots", "user-config"}) {
            fs::create_directories(dir.path() / folder);
            fs::permissions(dir.path() / folder, OpenToAll);
        }
        // The sample is copied into the open folder so it stays readable under the other user.
        dir.write("pass.kss", ReadBytes(std::string(MARDO_SAMPLES) + "/sample.kss"));
        fs::permissions(dir.file("pass.kss"), OpenToAll);
        // Only the third row writes conf.ini; the other rows rely on the default image folder.
        if (!confIni.isEmpty())
            dir.write("program/conf.ini",
                      QString(confIni).arg(QString::fromStdString(dir.path().string())).toStdString());
        // Write access is removed only in the rows that test an unwritable program folder.
        if (!programFolderWritable)
            fs::permissions(dir.path() / "program", ReadOnlyFolder);
        const TempDir tools;
        fs::permissions(tools.path(), OpenToAll);
        const ProgramSearchPath converter(StandInConverterFolder(tools));
        const Environment home("HOME", QByteArray::fromStdString(dir.file("home")));
        // XDG_CONFIG_HOME points at an empty folder, so no user conf.ini is found and only the
        // program folder's file can set IMAGE_PATH.
        const Environment configHome("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.file("user-config")));

        {
            // The inner block ends the user switch and the window before the folder is made
            // writable again below.
            const EffectiveUser user(!programFolderWritable);
            // Permission bits do not bind root, so the read-only rows are skipped when the test
            // cannot leave root.
            if (!programFolderWritable && !EffectiveUser::permissionsBite())
                QSKIP("running as root and cannot become nobody: the folder cannot be made unwritable");
            MainWindow window(StartedWindow::Setup(QString::fromStdString(dir.file("program"))));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.commands().openFiles({QString::fromStdString(dir.file("pass.kss"))});
            QVERIFY(Decoded(window));
            // The record count confirms the sample decoded before the snapshot is taken.
            QCOMPARE(window.state().RecordCount, 20);
            window.bottomLine()->snapshotButton()->click();
            const QString status = window.bottomLine()->statusLine()->text();
            const std::string bmp = dir.file(shotFolder.toStdString() + "/pass.bmp");
            // On failure, the status line text is printed to show where the snapshot went instead.
            QVERIFY2(fs::exists(bmp), qPrintable(status));
            QCOMPARE(status,
                     QString::fromStdString(dir.file(shotFolder.toStdString() + "/pass.png")) + " converted and saved");
        }
        // Owner write access is added back (other bits are kept) so the temporary folder can be
        // removed.
        fs::permissions(dir.path() / "program", fs::perms::owner_all, fs::perm_options::add);
    }
};

QTEST_MAIN(SettingsLocationTest)
#include "settings_location_test.moc"
