/*
 * Shows a DecoderLog in a non-modal window through a list model that reads each line from the log
 * only when the view asks for that row. The window keeps the log revision it last showed. reload
 * resets the model outright. catchUp compares revisions and lets the model's grow append rows, and
 * grow falls back to a reset when the log shrank or dropped old lines. Search passes the Latin-1
 * bytes of the box to the log's find, starting from the current row, and selects the hit. Copy
 * joins the text of the selected rows.
 */
#include "decoder_log_window.h"

#include "decoder_log.h"

#include "view/latin1_text.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace mardo {

// The log's lines as rows, each made when the view asks for it.
class DecoderLogModel : public QAbstractListModel {
public:
    // rows_ is read from the log once here and changes after that only through reload or grow, so
    // the view never sees more rows than it was told of.
    explicit DecoderLogModel(const DecoderLog& log, QObject* parent)
        : QAbstractListModel(parent), log_(log), rows_(logRows())
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row past the count the view was told of gets no data, even when the log already holds
        // that line.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_)
            return {};
        // Nothing is cached: each request reads the line from the log again.
        return Latin1Text(log_.line(static_cast<std::size_t>(index.row())));
    }

    void reload()
    {
        // Both counts change between begin and end, so the view drops every index, selection and
        // scroll position that pointed at the old rows.
        beginResetModel();
        rows_ = logRows();
        dropped_ = log_.droppedLines();
        endResetModel();
    }

    // Appends only: rows already shown keep their places.
    void grow()
    {
        const int rows = logRows();
        // A changed dropped count means every row number names another line now, so appending
        // would not do. For example, with 100 lines, 100 dropped and 100 new ones added, the count
        // stays the same but every row's text differs.
        if (rows < rows_ || log_.droppedLines() != dropped_) { // emptied meanwhile, or old lines gone
            reload();
            return;
        }
        if (rows_ > 0) // an unfinished last line may have got more text
            emit dataChanged(index(rows_ - 1), index(rows_ - 1), {Qt::DisplayRole});
        if (rows == rows_)
            return;
        // For example, rows_ 10 and rows 13 inserts rows 10 to 12.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }

private:
    // Qt counts rows as int, so a longer log shows only its first INT_MAX lines.
    int logRows() const { return static_cast<int>(std::min<std::size_t>(log_.lineCount(), INT_MAX)); }

    const DecoderLog& log_;
    int rows_ = 0;
    // The droppedLines value of the last reset, which grow compares against.
    std::uint64_t dropped_ = 0;
};

DecoderLogWindow::DecoderLogWindow(const DecoderLog& log, QWidget* parent)
    : QDialog(parent, Qt::Window), log_(log), shownRevision_(log.revision()), model_(new DecoderLogModel(log, this))
{
    setObjectName("DecoderLog");
    setWindowTitle("Decoder Log");
    setModal(false);
    resize(640, 480);

    lines_ = new QListView(this);
    lines_->setObjectName("DecoderLogLines");
    lines_->setModel(model_);
    lines_->setUniformItemSizes(true); // no row is measured but the first
    lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    search_ = new QLineEdit(this);
    search_->setObjectName("DecoderLogSearch");
    search_->setPlaceholderText("Search");
    search_->setClearButtonEnabled(true);
    auto* next = new QPushButton("Next", this);
    auto* previous = new QPushButton("Previous", this);
    // Neither button can become the dialog's default, so Return in the search box runs findNext
    // once through returnPressed and presses no button.
    next->setAutoDefault(false);
    previous->setAutoDefault(false);
    result_ = new QLabel(this);
    result_->setObjectName("DecoderLogSearchResult");

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(previous);
    searchRow->addWidget(next);
    searchRow->addWidget(result_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(lines_, 1);

    connect(search_, &QLineEdit::returnPressed, this, &DecoderLogWindow::findNext);
    connect(next, &QPushButton::clicked, this, &DecoderLogWindow::findNext);
    connect(previous, &QPushButton::clicked, this, &DecoderLogWindow::findPrevious);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        search_->setFocus();
        search_->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this, &DecoderLogWindow::findNext);
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            &DecoderLogWindow::findPrevious);
    auto* copy = new QShortcut(QKeySequence::Copy, lines_);
    // The shortcut works only while the list has focus, so Copy in the search box still copies the
    // box's own text.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &DecoderLogWindow::copySelection);
}

DecoderLogWindow::~DecoderLogWindow() = default;

void DecoderLogWindow::reload()
{
    shownRevision_ = log_.revision();
    model_->reload();
    result_->clear();
}

void DecoderLogWindow::catchUp()
{
    // An unchanged revision means the log has not changed since it was last shown, so nothing is
    // done.
    if (log_.revision() == shownRevision_)
        return;
    shownRevision_ = log_.revision();
    const QScrollBar* scroll = lines_->verticalScrollBar();
    // This is measured before grow: the new rows raise the maximum, so a check made afterwards
    // would never find the view at the bottom.
    const bool following = scroll->value() >= scroll->maximum();
    const int lastRow = model_->rowCount() - 1;
    // The last row is also found before grow, while it is still the last row.
    const bool onLastRow = lines_->currentIndex().isValid() && lines_->currentIndex().row() == lastRow;
    model_->grow();
    if (!following)
        return;
    if (onLastRow) // the selection goes along with the newest line
        lines_->setCurrentIndex(model_->index(model_->rowCount() - 1));
    lines_->scrollToBottom();
}

void DecoderLogWindow::findNext()
{
    find(false);
}

void DecoderLogWindow::findPrevious()
{
    find(true);
}

void DecoderLogWindow::find(bool backwards)
{
    // The bytes are Latin-1, the same encoding the rows are shown in, so what is typed matches
    // what is shown.
    const QByteArray needle = search_->text().toLatin1();
    if (needle.isEmpty())
        return;
    const QModelIndex current = lines_->currentIndex();
    const std::size_t count = log_.lineCount();
    // Without a current line the search starts at the first (last) one.
    const std::size_t from = current.isValid() ? static_cast<std::size_t>(current.row())
                             : backwards       ? 0
                                               : (count == 0 ? 0 : count - 1);
    const std::size_t found = log_.find({needle.constData(), static_cast<std::size_t>(needle.size())}, from, backwards);
    // Any index of lineCount or more counts as no hit.
    if (found >= count) {
        result_->setText("not found");
        return;
    }
    const QModelIndex row = model_->index(static_cast<int>(found));
    lines_->setCurrentIndex(row);
    lines_->scrollTo(row, QAbstractItemView::PositionAtCenter);
    result_->setText(QString("line %1 of %2").arg(found + 1).arg(count));
}

void DecoderLogWindow::copySelection() const
{
    QModelIndexList rows = lines_->selectionModel()->selectedRows();
    // selectedRows returns the rows in the order they were selected. Sorting them puts the
    // clipboard text in log order.
    std::sort(rows.begin(), rows.end());
    QStringList text;
    for (const QModelIndex& row : rows)
        text << row.data().toString();
    QGuiApplication::clipboard()->setText(text.join('\n'));
}

} // namespace mardo
