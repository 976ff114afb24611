#pragma once

// A virtual X screen of its own for one test program, stopped again at the end.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

class XvfbSession {
public:
    XvfbSession(int width, int height) : width_(width), height_(height) {}
    ~XvfbSession() { stop(); }
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Xvfb on a display number it picks itself among the free ones; it names
    // the number once it accepts connections. Picking the number here instead
    // would race with other test runs on the same machine. An X server
    // resets when its last client leaves and refuses connections meanwhile:
    // a program started right after the previous one was stopped would find
    // no display and end. -noreset keeps the screen open between programs.
    bool start()
    {
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start(MARDO_XVFB, {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width_).arg(height_),
                                 "-nolisten", "tcp", "-br", "-noreset"});
        if (!xvfb_.waitForStarted(5000))
            return false;
        QByteArray said;
        while (!said.contains('\n') && xvfb_.state() == QProcess::Running && xvfb_.waitForReadyRead(10000))
            said += xvfb_.readAllStandardOutput();
        bool isNumber = false;
        const int number = said.trimmed().toInt(&isNumber);
        if (!said.contains('\n') || !isNumber)
            return false;
        display_ = QString(":%1").arg(number);
        return true;
    }

    // The environment of a program that is to show its windows there.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        return environment;
    }

    void stop() { StopProcess(xvfb_); }

    // The whole screen, saved to file by the screen_grab helper and read back.
    std::optional<QImage> grabScreen(const QString& file) const
    {
        QProcess grab;
        grab.setProcessEnvironment(environment());
        grab.start(MARDO_SCREEN_GRAB, {file});
        if (!grab.waitForFinished(10000) || grab.exitCode() != 0)
            return std::nullopt;
        const QImage image(file);
        if (image.isNull())
            return std::nullopt;
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Terminates a process of the test, killing it when it does not end.
    static void StopProcess(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished();
        }
    }

private:
    int width_;
    int height_;
    QProcess xvfb_;
    QString display_;
};
