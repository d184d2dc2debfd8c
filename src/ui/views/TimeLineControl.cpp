#include "ui/views/TimeLineControl.h"

#include "core/Log.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Slider.h"

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

namespace {

void FreeTimeLineValue(void* item, void*)
{
    delete static_cast<int*>(item);
}

// Cuts a strip of `count` equal cells into pieces (none when the strip did not load).
std::vector<ui_util::CBitmapDC> CutTimeLineStrip(const ui_util::CBitmapDC& strip, int count)
{
    std::vector<ui_util::CBitmapDC> cells;
    const int cell = strip.Width() / count;
    if (cell <= 0) {
        return cells;
    }
    for (int k = 0; k < count; ++k) {
        ui_util::CBitmapDC piece;
        piece.CreateFromPiece(strip, k * cell, cell, strip.Height());
        cells.push_back(piece);
    }
    return cells;
}

bool LoadTimeLineImage(ui_util::CBitmapDC& image, int resourceId, const QString& file)
{
    return resourceId != 0 ? image.LoadFromResource(resourceId) : image.LoadFromFile(file);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Drag thread

CTimeLineControl::CDragThread::~CDragThread()
{
    Shutdown();
}

bool CTimeLineControl::CDragThread::Start(CTimeLineControl* owner)
{
    m_owner = owner;
    m_queue.Open();
    m_queue.SetLimit(kQueueLimit);
    m_queue.SetFreeCallback(FreeTimeLineValue, this);
    return CThread::Start("CDragThread");
}

void CTimeLineControl::CDragThread::PushValue(const int* value)
{
    int* item = value != nullptr ? new int(*value) : nullptr;
    if (!m_queue.Put(item)) {
        delete item;
    }
}

bool CTimeLineControl::CDragThread::DoJob()
{
    int* item = static_cast<int*>(m_queue.Get(true, CQueue::kInfinite));
    if (item == nullptr) {
        return true;
    }
    // Values that piled up during a fast drag are passed over: only the latest one counts.
    if (m_queue.GetCount() == 0 && m_owner != nullptr) {
        m_owner->Publish(kTopicValueChanged, static_cast<uintptr_t>(MinuteOf(*item)),
                         static_cast<uintptr_t>(SecondOf(*item)), 0);
    }
    delete item;
    return true;
}

void CTimeLineControl::CDragThread::Shutdown()
{
    // Closing the queue wakes the waiting thread; the join is unconditional, so nothing runs on after the
    // owner is gone.
    Stop();
    m_queue.Close();
    StopAndJoin();
}

// ---------------------------------------------------------------------------------------------------------------
// Control

CTimeLineControl::CTimeLineControl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTimeLineControl::~CTimeLineControl()
{
    m_dragThread.Shutdown();
    m_hourButtons.clear();
    m_slider.reset();
}

bool CTimeLineControl::Create(QWidget* parent, const QRect& rect)
{
    setParent(parent);
    if (rect.isValid()) {
        setGeometry(rect);
    }

    ui_util::CBitmapDC thumb;
    LoadTimeLineImage(thumb, sliderImageIds[0] != 0 ? sliderImageIds[3] : 0, sliderImageFiles[3]);
    m_sliderHeight = thumb.Height();

    LoadTimeLineImage(m_hourHeader, hourHeaderId, hourHeaderFile);
    LoadTimeLineImage(m_minuteLabels, minuteLabelId, minuteLabelFile);
    m_headerCells = CutTimeLineStrip(m_hourHeader, kHours);
    m_labelCells = CutTimeLineStrip(m_minuteLabels, 13);

    m_slider = std::make_unique<CSlider>();
    bool made = false;
    if (sliderImageIds[0] != 0) {
        // The declared order is first, third, second track image: the slider takes first, second, third.
        made = m_slider->Create(backgroundColour, sliderImageIds[0], sliderImageIds[2], sliderImageIds[1],
                                sliderImageIds[3], this, kSliderId);
    } else {
        made = m_slider->CreateFromFiles(backgroundColour, sliderImageFiles[0], sliderImageFiles[1],
                                         sliderImageFiles[2], sliderImageFiles[3], this);
    }
    if (!made) {
        m_slider.reset();
        return false;
    }
    m_slider->SetRange(0, kMaxValue);
    m_slider->SetPosition(kInitialValue);
    m_slider->UpdateThumb();
    m_slider->SetPaintCallback([this](QPainter& painter, const QRect& client, int value, int thumbX) {
        OnSliderPaint(painter, client, value, thumbX);
    });
    m_slider->SetMoveThrottle(100);
    m_slider->DisableToolTip();
    m_slider->setGeometry(GetSliderRect());
    connect(m_slider.get(), &CSlider::sliderChanging, this, [this](int value, int) { OnSliderValue(value, true); });
    connect(m_slider.get(), &CSlider::sliderPressed, this, [this](int value, int) { OnSliderValue(value, false); });

    // One group per control: owners of other radio groups never clear these buttons.
    const int group = CGButton::NewGroupId();
    for (int h = 0; h < kHours; ++h) {
        auto button = std::make_unique<CGButton>();
        const int id = kFirstHourId + h;
        if (button->Create(this, id)) {
            button->SetGroup(group);
        }
        const auto file = hourButtonFiles.find(h);
        if (file != hourButtonFiles.end()) {
            button->LoadStateImages(file->second, 7);
        } else {
            button->SetBitmap(firstHourButtonId + h, 7);
        }
        button->SetDrawFocus(false);
        button->hide();
        connect(button.get(), &CIButton::command, this, [this](int controlId, int) { OnCommand(controlId); });
        m_hourButtons[id] = std::move(button);
    }
    LayoutHourButtons();
    if (!m_dragThread.Start(this)) {
        WriteLogLevel(ZEM_LOG_SITE("CTimeLineControl::Create"), 1, "ERROR - Can't start the drag thread.\r\n");
    }
    return true;
}

CGButton* CTimeLineControl::HourButton(int hour) const
{
    const auto found = m_hourButtons.find(kFirstHourId + hour);
    return found != m_hourButtons.end() ? found->second.get() : nullptr;
}

QRect CTimeLineControl::GetSliderRect() const
{
    const QRect client = rect();
    const int s = m_sliderHeight;
    switch (layoutMode) {
    case kSliderBottom:
    case kSliderBottomNoBaseline:
        return QRect(QPoint(client.left() + sliderLeftInset, height() - sliderOffset - s),
                     QPoint(width() - sliderRightInset - 1, height() - sliderOffset - 1));
    case kSliderTop: {
        const int top = sliderOffset + m_hourHeader.Height();
        return QRect(QPoint(client.left() + sliderLeftInset, top), QPoint(width() - sliderRightInset - 1, top + s - 1));
    }
    default:
        return QRect();
    }
}

int CTimeLineControl::HeaderCellWidth() const
{
    return m_hourHeader.Width() / kHours;
}

int CTimeLineControl::HeaderSpread() const
{
    return (width() - kHours * HeaderCellWidth()) / (kHours - 1);
}

int CTimeLineControl::HeaderCellX(int k) const
{
    return k * (HeaderCellWidth() + HeaderSpread());
}

void CTimeLineControl::LayoutHourButtons()
{
    const auto first = m_hourButtons.find(kFirstHourId);
    if (first == m_hourButtons.end()) {
        return;
    }
    const QSize size = first->second->GetImageSize();
    int x = buttonX;
    for (auto& [id, button] : m_hourButtons) {
        button->setGeometry(x, buttonY, size.width(), size.height());
        x += size.width() + buttonGap + buttonX + HeaderSpread();
    }
}

void CTimeLineControl::DrawHourHeader(QPainter& painter) const
{
    for (int k = 0; k < static_cast<int>(m_headerCells.size()); ++k) {
        m_headerCells[k].Draw(painter, HeaderCellX(k), 0);
    }
}

void CTimeLineControl::DrawRuler(QPainter& painter) const
{
    const int b = m_minuteLabels.Width() / 13;
    const int a = m_minuteLabels.Width() / 26;
    const int d = m_hourHeader.Height();
    const int hl = m_minuteLabels.Height();
    const int r = width();
    const int bottom = height();
    int top = d;
    painter.save();
    painter.setPen(QPen(ColorFromRef(kRulerColour), 1));
    if (layoutMode == kSliderBottom) {
        if (drawBand) {
            PatFillRect(painter, bandColour, QRect(QPoint(a, d), QPoint(r - a - 1, d + hl)));
        }
        painter.drawLine(a, d, r - a - 1, d);
    } else if (layoutMode == kSliderTop) {
        if (drawBand) {
            PatFillRect(painter, bandColour, QRect(QPoint(a, bottom - hl), QPoint(r - a - 1, bottom)));
        }
        top = bottom - hl;
    } else if (layoutMode == kSliderBottomNoBaseline) {
        if (drawBand) {
            PatFillRect(painter, bandColour, QRect(QPoint(0, d), QPoint(r - 1, d + hl)));
        }
    } else {
        painter.restore();
        return;
    }
    const int last = layoutMode == kSliderBottomNoBaseline ? 59 : 60;
    for (int i = 0; i <= last; ++i) {
        const double g = static_cast<double>(width() - b) / 60.0 * i;
        if (i % 5 == 0) {
            const int cell = i / 5;
            if (cell < static_cast<int>(m_labelCells.size())) {
                m_labelCells[cell].Draw(painter, static_cast<int>(g), top + 1);
            }
        } else if (layoutMode == kSliderTop) {
            painter.drawLine(a + static_cast<int>(g), top + 9, a + static_cast<int>(g), top + 10);
        } else {
            painter.drawLine(a + static_cast<int>(g), top + 1, a + static_cast<int>(g), top + 7);
        }
    }
    painter.restore();
}

void CTimeLineControl::paintEvent(QPaintEvent* event)
{
    // Qt double-buffers the widget: drawing straight into it is the off-screen picture.
    QPainter painter(this);
    painter.setClipRegion(event->region());
    PatFillRect(painter, backgroundColour, rect());
    DrawHourHeader(painter);
    DrawRuler(painter);
}

void CTimeLineControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() != 0 && height() != 0 && m_slider) {
        // The slider takes the new size but keeps its place.
        m_slider->resize(GetSliderRect().size());
    }
    if (!m_hourButtons.empty()) {
        LayoutHourButtons();
    }
}

void CTimeLineControl::OnCommand(int id)
{
    if (id < kFirstHourId || id > 200) {
        return;
    }
    Publish(kTopicHourClicked, static_cast<uintptr_t>(id - kFirstHourId), 0, 0);
    update();
}

void CTimeLineControl::OnSliderValue(int value, bool repaint)
{
    m_dragThread.PushValue(value);
    if (repaint) {
        update();
    }
}

void CTimeLineControl::OnSliderPaint(QPainter& painter, const QRect& client, int value, int thumbX)
{
    TimeLineDrawGraph graph;
    graph.painter = &painter;
    graph.sliderClient = client;
    // Where the slider is: after a resize, which keeps its place, the computed rectangle would not be it.
    graph.sliderRect = m_slider ? m_slider->geometry() : GetSliderRect();
    graph.value = static_cast<uint32_t>(value);
    graph.thumbX = thumbX;
    Publish(kTopicDrawGraph, reinterpret_cast<uintptr_t>(&graph), 0, 0);
}
