#pragma once

// A virtual X screen of its own for one test program: Xvfb on a free display
// number, stopped again at the end.

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

class XvfbSession {
public:
    XvfbSession(int width, int height) : width_(width), height_(height) {}
    ~XvfbSession() { stop(); }
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // A display number nobody uses, with Xvfb listening on it.
    bool start()
    {
        for (int number = 91; number < 140; ++number) {
            const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
            if (QFileInfo::exists(socket) || QFileInfo::exists(QString("/tmp/.X%1-lock").arg(number)))
                continue;
            xvfb_.start(MARDO_XVFB, {QString(":%1").arg(number), "-screen", "0",
                                     QString("%1x%2x24").arg(width_).arg(height_), "-nolisten", "tcp", "-br"});
            if (!xvfb_.waitForStarted(5000))
                return false;
            for (int wait = 0; wait < 100 && xvfb_.state() == QProcess::Running; ++wait) {
                if (QFileInfo::exists(socket)) {
                    display_ = QString(":%1").arg(number);
                    return true;
                }
                QThread::msleep(50);
            }
            xvfb_.kill(); // another server took the number first: try the next
            xvfb_.waitForFinished();
        }
        return false;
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
