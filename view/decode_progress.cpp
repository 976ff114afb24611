/*
 * Builds a hidden strip of a label, a fixed-width progress bar and a Cancel button, placed over
 * the status line. setProgress either hides the strip for a negative percent, or sets its text and
 * 0-to-100 bar, brings it to the front and shows it. Cancel clicks are passed on as cancelClicked.
 */
#include "decode_progress.h"

#include "twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace mardo {

DecodeProgress::DecodeProgress(QWidget* parent) : QWidget(parent)
{
    setObjectName("DecodeProgress");
    setAutoFillBackground(true); // covers the status line beneath
    // Where the status line Text4 lies.
    setGeometry(TwipsRect(720, 9090, 6855, 345));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel(this);
    text_->setObjectName("DecodeProgressText");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("DecodeProgressBar");
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(120);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("DecodeCancel");
    // Without focus, clicking Cancel leaves keyboard focus where it was.
    cancel_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(text_, 1);
    layout->addWidget(bar_);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &DecodeProgress::cancelClicked);
    hide();
}

void DecodeProgress::setProgress(const QString& text, int percent)
{
    if (percent < 0) {
        hide();
        return;
    }
    text_->setText(text);
    bar_->setValue(percent);
    // raise keeps the strip above sibling widgets created after it.
    raise();
    QWidget::show();
}

} // namespace mardo
