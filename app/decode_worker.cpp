/*
 * Wakes the GUI thread with a queued eventsArrived whenever the decode thread posts events.
 */
#include "decode_worker.h"

#include <QMetaObject>

namespace mardo {

DecodeWorker::DecodeWorker(QObject* parent)
    : QObject(parent),
      thread_([this] { QMetaObject::invokeMethod(this, &DecodeWorker::eventsArrived, Qt::QueuedConnection); })
{
    setObjectName("DecodeWorker");
}

} // namespace mardo
