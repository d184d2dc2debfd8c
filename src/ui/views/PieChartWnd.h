#pragma once
// A set of values as a pie chart with a title, a scrollable legend and a text per slice, drawn as a ring, a
// flat disc or a tilted three-dimensional disc. A click selects the slice under the pointer and shows its tool
// tip. The picture is drawn off screen at the screen's pixel ratio and can be saved to an image file.
// Angles are in degrees, 0 at three o'clock and growing clockwise on screen.

#include "ui/controls/FontSpec.h"
#include "ui/windows/UiThreadRunner.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QPainter;
class QScrollBar;

struct PieSlice {
    double value = 0;
    float fraction = 0;        // 0 to 1
    float sweepAngle = 0;      // ring and flat styles
    uint32_t fillColour1 = 0xFF000000;  // ARGB
    uint32_t fillColour2 = 0xFF000000;
    uint32_t baseColour = 0xFF000000;
    std::string label;
    std::string tooltipText;
    float projectedSweep = 0;  // on the tilted ellipse
    uint8_t faceAlpha = 255;
    QPointF rimStart;
    QPointF rimEnd;
    bool selected = false;
    int explodeOffset = 0;
};

class CPieChartWnd : public QWidget {
    Q_OBJECT
public:
    enum ChartStyle { kRing = 0, kFlat = 1, kThreeD = 2 };

    explicit CPieChartWnd(QWidget* parent = nullptr);
    ~CPieChartWnd() override;

    bool Create(const std::string& title, const QRect& rect, QWidget* parent, int id);

    // One slice to show: its value and look. Fractions and sweeps follow from the values.
    struct SliceSpec {
        double value = 0;
        std::string label;
        uint32_t colour1 = 0xFF000000;
        uint32_t colour2 = 0xFF000000;
        uint32_t base = 0xFF000000;
        std::string tooltip;
        int explodeOffset = 0;
        uint8_t faceAlpha = 255;
    };
    // Replaces the slices (keys 0 upward) and repaints; negative values count as 0.
    void SetSlices(const std::vector<SliceSpec>& slices);
    const std::map<int, PieSlice>& Slices() const { return m_slices; }
    PieSlice* Slice(int key);
    void SetTitle(const std::string& text);
    // Saves the whole chart at the next paint: PNG, BMP, GIF, TIFF or JPEG by the file's last suffix.
    void RequestSave(const std::string& path);
    // The result of the last save (false until one ran) and the number of saves that ended.
    bool LastSaveSucceeded() const { return m_lastSave; }
    int SavesEnded() const { return m_savesEnded; }

    QRect GetPieRect(const QRect& fixed, bool legendArea) const;
    void RecalcLegendLayout();
    int FirstRowFromScrollPos(int pos, bool tracking);
    // Marks the slice under the point (client coordinates) selected; true when one was found.
    bool HitTestSlices(const QPoint& point);
    bool HitTest3D(const QPoint& point);
    // Hands the picture to a worker that saves it when a save is pending (true then); the pending request is
    // cleared either way. The save's end comes back as saved().
    bool SaveChartImage(const QImage& picture);
    // The chart as drawn, at the ratio; a null picture for a style that paints nothing.
    QImage Render(qreal dpr);
    // The legend scroll bar's handler: the scroll action (QAbstractSlider::SliderAction) moves the first row
    // and the scroll position.
    void OnVScroll(int action);
    // "05.25%" (leading 0 below 10 %) or the value with showValues.
    std::string LegendValueText(const PieSlice& slice) const;
    std::string SliceLabelText(const PieSlice& slice) const;
    static QColor Lighten(uint32_t argb, int amount);
    static float PointAngle(const QPointF& point, const QRectF& rect);
    QScrollBar* LegendScrollBar() const { return m_scrollBar; }
    const QString& ShownTip() const { return m_shownTip; }

    // Settings (see the class comment).
    int legendItemCount = 0;
    float startAngle = 0;
    float startAngle3D = 0;
    float tiltAngle = 45;
    float depthFactor = 0.5F;
    ColorRef backgroundColour = MakeColorRef(34, 34, 34);
    int legendBoxWidth = 0;
    int legendRowHeight = 0;
    int legendLeft = 0;
    int scrollBarInset = 24;
    int legendRowGap = 0;
    std::string legendFontFace = "DejaVu Sans";
    int legendFontStyle = 0;
    int legendFontSize = 0;
    int legendTotalHeight = 0;
    int firstVisibleRow = 0;
    int legendVisibleHeight = 0;
    uint32_t textColour = 0xFFEEEEEE;
    uint32_t valueColumnColour = 0xFF303A44;
    uint32_t panelColour1 = 0xFF3C3C3C;
    uint32_t panelColour2 = 0xFF1E1E1E;
    std::string title;
    std::string titleFontFace = "DejaVu Sans";
    int titleFontStyle = 1;
    int titleFontSize = 0;
    int pieOffsetX = 0;
    bool roundedPanel = true;
    int frontSliceKey = -1;
    int backSliceKey = -1;
    uint32_t highlightColour = 0xFFFFD040;
    std::string imageFilePath;
    bool savePending = false;
    bool showSliceLabels = true;
    bool showValues = false;
    bool legendSeparators = true;
    int chartStyle = kRing;
    QRect fixedPieRect;
    QRect fixedLegendRect;
    int sliceLabelFontSize = 0;

signals:
    // A save of the picture ended: whether the file was written.
    void saved(bool written);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawBackground(QPainter& painter);
    void DrawLegend(QPainter& painter);
    void DrawRingChart(QPainter& painter);
    void DrawFlatChart(QPainter& painter);
    void DrawSliceLabels(QPainter& painter);
    void Draw3DChart(QPainter& painter);
    void Project3DSlices();
    void Get3DFaceRects(QRectF& top, QRectF& bottom) const;
    // The slices in painting order (back to front) with their start angles and kinds.
    struct Pass {
        int key;
        float start;
        int kind;
    };
    std::vector<Pass> Plan3D();
    // The faces of the slice in painting order, with their kinds (0 top, 1 radial, 2 outer wall, 3 bottom)
    // and the slice's shifted top and bottom face rectangles.
    std::vector<QPainterPath> SliceFaces(const PieSlice& slice, float start, int kind, std::vector<int>* kinds,
                                         QRectF* topRect = nullptr, QRectF* bottomRect = nullptr) const;
    void ShowSliceTip(const QString& text, bool activate);
    void MeasureLegend();
    void UpdateLegendScrollBar();
    void SetScrollPosition(int pos);
    QFont MakeFont(const std::string& face, int style, double points) const;

    std::map<int, PieSlice> m_slices;
    QScrollBar* m_scrollBar = nullptr;
    bool m_tooltipActive = false;
    QString m_shownTip;
    bool m_lastSave = false;
    int m_savesEnded = 0;
    // The saves' work beside the user-interface thread.
    COffUiWork m_saves;
    float m_cb = 0;  // the back slice's start on the ellipse, from the last plan
};
