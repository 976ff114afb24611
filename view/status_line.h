#pragma once

#include <QLineEdit>

namespace mardo {

// The status line Text4. Its texts may name long paths: where a text does
// not fit, the line shows its beginning and its end and leaves out the middle
// of the path's folders; the whole text is always the tooltip.
class StatusLine : public QLineEdit {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The text as painted.
    QString shownText() const;

signals:
    // A left click: the messages of the run are one click away.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace mardo
