#pragma once

#include <QDialog>

class QLabel;

namespace mardo {

// The about box "Info": program name, rights notice, the maker's call sign,
// the version line, homepage and e-mail, a picture and the disclaimer.
// Modeless; it deletes itself when closed.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    static QString versionLine();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label(const char* name, int left, int top, int width, int height, const QString& text);
};

} // namespace mardo
