#pragma once

#include <QListWidget>
#include <QStringList>

namespace mardo {

// List3: the chosen input files, kept sorted by the whole path without regard
// to letter case, so a multiple choice is decoded in that order.
class SortedPathList : public QListWidget {
    Q_OBJECT
public:
    explicit SortedPathList(QWidget* parent = nullptr);

    void addPath(const QString& path);
    QStringList paths() const;
};

} // namespace mardo
