#pragma once

#include "decode_thread.h"

#include <QObject>

namespace mardo {

// The window's decode thread: eventsArrived tells the GUI thread that
// takeEvents() has something for it.
class DecodeWorker : public QObject {
    Q_OBJECT
public:
    explicit DecodeWorker(QObject* parent = nullptr);

    DecodeThread& thread() { return thread_; }
    bool running() const { return thread_.running(); }

signals:
    void eventsArrived();

private:
    DecodeThread thread_; // last: its thread ends before the object goes
};

} // namespace mardo
