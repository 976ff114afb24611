/*
 * Keeps a list widget of paths in sorted order. Each row is a PathItem whose operator< compares
 * case-insensitively and breaks ties case-sensitively, so paths() returns the texts in that order.
 */
#include "sorted_path_list.h"

namespace mardo {

namespace {

class PathItem : public QListWidgetItem {
public:
    explicit PathItem(const QString& path) : QListWidgetItem(path) {}

    // Example: "b.kss" sorts before "C.kss". "A.kss" and "a.kss" compare equal when case is
    // ignored, so the plain compare decides, and "A.kss" comes first because 'A' is below 'a'.
    bool operator<(const QListWidgetItem& other) const override
    {
        const int order = text().compare(other.text(), Qt::CaseInsensitive);
        // Paths that differ in case only keep a fixed order.
        return order != 0 ? order < 0 : text() < other.text();
    }
};

} // namespace

SortedPathList::SortedPathList(QWidget* parent) : QListWidget(parent)
{
    setObjectName("List3");
    // With sorting on, each addItem puts its PathItem at the row that operator< picks, so the rows
    // are already ordered when paths() reads them.
    setSortingEnabled(true);
}

void SortedPathList::addPath(const QString& path)
{
    addItem(new PathItem(path));
}

QStringList SortedPathList::paths() const
{
    QStringList all;
    for (int row = 0; row < count(); ++row)
        all << item(row)->text();
    return all;
}

} // namespace mardo
