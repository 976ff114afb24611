/*
 * Builds the modeless "Info" dialog from labels placed at fixed positions, a framed version line,
 * a painted picture and a wrapped disclaimer. It then makes text fit, and centres the box on its
 * screen each time it is shown. Most labels come from the label helper, which sets name, TwipsRect
 * geometry and the window font; the constructor then changes font and colour where needed. The
 * fitting pass walks every QLabel child, so it has to run after all of them exist.
 */
#include "about_box.h"

#include "artwork.h"
#include "program_texts.h"

#include "view/twips.h"
#include "view/ui_fonts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace mardo {

namespace {

// Changes only the WindowText role, on a copy of the widget's palette, so the widget's other roles
// stay as they were.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The window font underlined, given to the homepage and e-mail labels.
QFont linkFont()
{
    QFont font = WindowFont();
    font.setUnderline(true);
    return font;
}

} // namespace

// Static, so other code can build the same line without creating a box.
QString AboutBox::versionLine()
{
    return QString("Version %1    (%2)").arg(VersionNumber, ReleaseDate);
}

// The label is a child of the dialog, so Qt deletes it with the box. The returned pointer lets the
// caller change the font, colour or wrapping afterwards.
QLabel* AboutBox::label(const char* name, int left, int top, int width, int height, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setGeometry(TwipsRect(left, top, width, height));
    label->setFont(WindowFont());
    return label;
}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("Info");
    setWindowTitle("Info");
    setWindowIcon(ProgramIcon());
    setModal(false);
    // Closing destroys the box, so no caller may use its pointer after it has been closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Px(8445), Px(5475));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without auto-fill the white Window colour set just above would not be painted behind the
    // children.
    setAutoFillBackground(true);

    label("Label1", 120, 120, 3615, 375, ProgramTitle)->setFont(WindowFont(Px13_5pt));
    label("Label3", 120, 600, 3255, 255, RightsNoticeLine1);
    label("Label10", 120, 840, 3255, 255, RightsNoticeLine2);
    QLabel* callSign = label("Label8", 120, 1080, 735, 255, MakerCallSign);
    callSign->setFont(WindowFont(Px8_25pt, true));
    setTextColour(callSign, Qt::black);

    auto* frame = new QFrame(this);
    frame->setObjectName("Frame1");
    frame->setGeometry(TwipsRect(120, 1440, 3375, 615));
    frame->setFrameShape(QFrame::Box);
    // A plain Box frame draws its line in WindowText, so this greys the border.
    setTextColour(frame, QColor(160, 160, 160));
    auto* version = new QLabel(versionLine(), frame);
    version->setObjectName("Label2");
    version->setGeometry(TwipsRect(120, 240, 3135, 255));
    version->setAlignment(Qt::AlignCenter);
    version->setFont(WindowFont());
    // The version label is a child of the frame, so its geometry is relative to the frame and it
    // inherits the frame's grey. Setting it back to black keeps the text dark.
    setTextColour(version, Qt::black);

    label("Label6", 120, 2280, 855, 255, "Homepage:");
    QLabel* homepage = label("Label4", 1080, 2280, 1815, 255, Homepage);
    label("Label7", 120, 2520, 615, 255, "e-mail:");
    QLabel* email = label("Label5", 1080, 2520, 1815, 255, EmailAddress);
    for (QLabel* link : {homepage, email}) {
        link->setFont(linkFont());
        setTextColour(link, QColor(0, 0, 255));
    }

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setGeometry(TwipsRect(3840, 120, 4500, 3825));
    // size() is read after setGeometry, so the picture is painted at exactly the label's size.
    image->setPixmap(DrawArtwork(image->size()));

    QLabel* disclaimer = label("Label11", 120, 4080, 8175, 1215, Disclaimer);
    disclaimer->setFont(ArialFont());
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(disclaimer, QColor(128, 128, 128));

    // Where the face that stands in runs wider than the one the box was made
    // for: a line takes the room beside it, keeping the size of its
    // neighbours' text; the disclaimer's paragraph gets a smaller font.
    for (QLabel* text : findChildren<QLabel*>()) {
        // Image1 has no text, so this skips it and its picture keeps its size.
        if (text->text().isEmpty())
            continue;
        // Only the disclaimer wraps, and it shrinks its font. Every other label only widens, never
        // narrows, keeping its height. Example: a 100-pixel label whose text measures 130 becomes
        // 131 wide.
        if (text->wordWrap())
            ShrinkFontToFit(text);
        else
            text->resize(std::max(text->width(), text->fontMetrics().horizontalAdvance(text->text()) + 1),
                         text->height());
    }
}

void AboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // screen() can be null; the box is then left where it is. The move comes after the base
    // showEvent.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace mardo
