#pragma once

// Waiting for what the user sees: a widget painted, a chart replotted and then
// painted, the window's first frame flushed.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <qcustomplot.h>

#include <cstdio>

namespace mardo::bench {

// Counts the paint events a widget receives from the moment it is armed.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintWatch() override { widget_.removeEventFilter(this); }

    void arm() { painted_ = false; }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &widget_ && event->type() == QEvent::Paint)
            painted_ = true;
        return false;
    }

private:
    QWidget& widget_;
    bool painted_ = false;
};

// A chart counts as drawn when its replot is done and the new picture has
// been painted onto the widget.
class ChartDrawnWatch : public QObject {
public:
    explicit ChartDrawnWatch(QCustomPlot& chart) : chart_(chart)
    {
        chart_.installEventFilter(this);
        connect(&chart_, &QCustomPlot::afterReplot, this, [this] { replotted_ = true; });
    }
    ~ChartDrawnWatch() override { chart_.removeEventFilter(this); }

    void arm() { replotted_ = drawn_ = false; }
    bool drawn() const { return drawn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &chart_ && event->type() == QEvent::Paint && replotted_)
            drawn_ = true;
        return false;
    }

private:
    QCustomPlot& chart_;
    bool replotted_ = false;
    bool drawn_ = false;
};

// Runs the event loop until done() holds; false after timeoutMs without it.
// The loop sleeps while no event is due (a timer wakes it at the deadline),
// so the benchmarks' processor times hold the window's work, not polling.
template <class Done> bool RunEventsUntil(Done done, int timeoutMs = 5000)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop until it has nothing left to do and would wait: the
// window at rest, every deferred step of a run done.
inline void RunEventsUntilIdle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    bool idle = false;
    const QMetaObject::Connection waiting = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        idle = true;
        dispatcher->wakeUp(); // measured up to here; no need to wait on
    });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(waiting);
}

inline QtMessageHandler& PreviousMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

// The offscreen platform says at every new window that it cannot pass size
// hints on; everything else reaches the handler that was there before.
inline void DropOffscreenSizeHintNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (QtMessageHandler previous = PreviousMessageHandler())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

inline void QuietOffscreenNotices()
{
    PreviousMessageHandler() = qInstallMessageHandler(DropOffscreenSizeHintNotice);
}

} // namespace mardo::bench
