#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListView;

namespace mardo {

class DecoderLog;
class DecoderLogModel;

// "Decoder Log": the frame sources' log, read-only, one row per line, with a
// search box. Rows are made only for the lines in sight, so
// a log of a million lines opens at once.
class DecoderLogWindow : public QDialog {
    Q_OBJECT
public:
    DecoderLogWindow(const DecoderLog& log, QWidget* parent = nullptr);
    ~DecoderLogWindow() override;

    // The log changed: show what it holds now.
    void reload();
    // The log may have grown since it was shown: the new lines join at the
    // end, the user's place and selection stay; from the last line in
    // sight the view follows the newest one. Costs nothing when the log is
    // unchanged.
    void catchUp();

    QListView* lines() const { return lines_; }
    QLineEdit* searchBox() const { return search_; }
    QLabel* searchResult() const { return result_; }

    // The next (previous) line holding the search text after the current one.
    void findNext();
    void findPrevious();

private:
    void find(bool backwards);
    void copySelection() const;

    const DecoderLog& log_;
    std::uint64_t shownRevision_ = 0;
    DecoderLogModel* model_ = nullptr;
    QListView* lines_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* result_ = nullptr;
};

} // namespace mardo
