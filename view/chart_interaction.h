#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QScrollBar;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;

namespace mardo {

class ChartPlot;

// Exploring the chart with mouse and keys: the wheel zooms the row axis
// around the pointer (Ctrl: the value axis), dragging pans, a double click or
// Escape shows everything again; hovering marks the nearest record and
// labels it; a click browses to it; the record on screen is marked by a thin
// line. The browse keys work on the chart as on the scroll bar. The context
// menu chooses the row axis and saves or copies the chart.
class ChartExplorer : public QObject {
    Q_OBJECT
public:
    ChartExplorer(ChartPlot& chart, QScrollBar& browser, QObject* parent = nullptr);

    QMenu* menu() const { return menu_; }
    QAction* rowsAction() const { return rows_; }
    QAction* timeAction() const { return time_; }
    QAction* saveAction() const { return save_; }
    QAction* copyAction() const { return copy_; }

    // A PNG picture, or a PDF file of vectors when path ends in ".pdf",
    // made in memory and written as every export is: through a temporary
    // file, never over the input (inputPath()) nor over a file that holds
    // something else than an earlier chart of its kind, which is kept while
    // the chart goes to NAME-decoded.EXT. The status line names the file
    // written, or the reason it could not be.
    bool saveChart(const QString& path);
    // The file being decoded (the file system's bytes), which a chart never replaces.
    void setInputPath(std::function<std::string()> inputPath) { inputPath_ = std::move(inputPath); }
    // The satellite whose records the chart shows, for the picture's title.
    void setSatellite(std::function<std::string()> satellite) { satellite_ = std::move(satellite); }
    // The title line over a saved or copied picture: satellite, channels, input file.
    QString pictureTitle() const;
    // The file name Save Chart proposes for the chart shown.
    QString proposedFileName() const;
    void copyChart();

    // The hover label's text; empty while nothing is hovered.
    QString hoverText() const;
    int hoveredRow() const { return hoveredRow_; }
    // Where the record on screen is marked; NaN while it is not.
    double markedKey() const;

signals:
    void statusText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    // A browse key moves the browse position; false for other keys.
    bool browse(int key);
    void zoom(const QPointF& pos, int angle, bool valueAxis);
    int rowAt(const QPointF& pos) const;
    void hover(const QPointF& pos);
    void hideHover();
    void markRecord();
    void askAndSave();
    QByteArray pngBytes();
    void refreshOverlay();

    ChartPlot& chart_;
    QScrollBar& browser_;
    QMenu* menu_ = nullptr;
    QAction* rows_ = nullptr;
    QAction* time_ = nullptr;
    QAction* save_ = nullptr;
    QAction* copy_ = nullptr;

    std::array<QCPItemTracer*, 3> tracers_{};
    QCPItemText* label_ = nullptr;
    QCPItemStraightLine* marker_ = nullptr;
    int hoveredRow_ = 0;
    QPointF pressPos_;
    bool pressed_ = false;
    // The record on screen before the last click: a double click's first
    // click browses, and the double click takes it back.
    int beforeClick_ = 0;
    QString saveFolder_;
    std::function<std::string()> inputPath_;
    std::function<std::string()> satellite_;
};

} // namespace mardo
