#pragma once

// A part of a window found as a test finds it: by type and, where several
// share a type, by object name. A part that is not there ends the test at
// once, naming what was looked for.

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace mardo::test {

template <class T> T& Part(const QObject& window, const QString& name = {})
{
    T* part = window.findChild<T*>(name);
    if (!part)
        qFatal("%s has no %s %s", qPrintable(window.objectName()), T::staticMetaObject.className(), qPrintable(name));
    return *part;
}

} // namespace mardo::test
