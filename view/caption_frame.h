#pragma once

#include <QColor>
#include <QGroupBox>

namespace mardo {

// A frame with a caption, drawn as an etched rectangle on the window's own
// background (the toolkit's style would tint the inside).
class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit CaptionFrame(const QString& caption = {}, QWidget* parent = nullptr);

    void setCaptionColour(const QColor& colour);
    QColor captionColour() const { return captionColour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor captionColour_ = Qt::black;
};

} // namespace mardo
