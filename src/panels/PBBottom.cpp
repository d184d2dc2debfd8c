#include "panels/PBBottom.h"

#include "app/ClientSkin.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/ZemError.h"
#include "core/WindowMessageHub.h"
#include "panels/PanelBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Slider.h"
#include "ui/windows/WMManager.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace pbbottom {

struct ButtonSpec {
    int id;
    int bitmap;
    int toolTip;
};

// Creation order.
constexpr ButtonSpec kButtons[] = {
    {CPBBottom::kCapture, 291, 219},       {CPBBottom::kDigitalZoom, 292, 237}, {CPBBottom::kViewPopup, 293, 239},
    {CPBBottom::kDownload, 304, 290},      {CPBBottom::kReport, 296, 241},      {CPBBottom::kPlayPause, 198, 302},
    {CPBBottom::kForward, 297, 303},       {CPBBottom::kBackward, 298, 304},    {CPBBottom::kStepForward, 206, 305},
    {CPBBottom::kStepBackward, 205, 306},  {CPBBottom::kSpeedUp, 329, 370},     {CPBBottom::kSpeedDown, 330, 371},
};

int WholeSeconds(const SystemTime& later, const SystemTime& earlier)
{
    return static_cast<int>(SystemTimeDiffMs(later, earlier) / 1000);
}

}  // namespace pbbottom

CPBBottom::CPBBottom()
{
    InitPanelSkin();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPBBottom::~CPBBottom()
{
    StopDragThread();
}

bool CPBBottom::Create(QWidget* parent)
{
    if (parent == nullptr) {
        CZemError::GetInstance().SetLastErrorText("CPBBottom::Create", 79);
        return false;
    }
    setParent(parent);
    setProperty("controlId", kControlId);
    m_slider = new CSlider(this);
    if (!m_slider->Create(0xDEDEDE, 171, 173, 172, 200, this, kSliderId)) {
        CZemError::GetInstance().SetLastErrorText("CPBBottom::Create", 85);
        return false;
    }
    m_slider->SetRange(0, 3599);
    m_slider->SetPosition(1799);
    m_slider->UpdateThumb();
    m_slider->SetPaintCallback([this](QPainter& painter, const QRect& client, int, int) { DrawEventBand(painter, client); });
    connect(m_slider, &CSlider::sliderChanging, this, [this](int position, int) { QueueSliderNotification(position, kMoved); });
    connect(m_slider, &CSlider::sliderPressed, this, [this](int position, int) { QueueSliderNotification(position, kPressed); });
    connect(m_slider, &CSlider::sliderReleased, this, [this](int position, int) { QueueSliderNotification(position, kReleased); });
    CreateButtons();
    show();
    LayoutControls();
    if (m_dragThread.GetWorkerCount() == 0) {
        m_dragThread.Create("CDragThread", 1);
    }
    return true;
}

void CPBBottom::CreateButtons()
{
    const int group = CGButton::NewGroupId();
    for (const pbbottom::ButtonSpec& spec : pbbottom::kButtons) {
        CIButton* button = nullptr;
        if (spec.id == kDigitalZoom) {
            m_zoom = new CTButton(this);
            button = m_zoom;
        } else if (spec.id == kForward || spec.id == kBackward) {
            auto* grouped = new CGButton(this);
            (spec.id == kForward ? m_forwardButton : m_backwardButton) = grouped;
            button = grouped;
        } else {
            button = new CIButton(this);
        }
        if (!button->Create(this, spec.id)) {
            delete button;
            return;
        }
        if (auto* grouped = dynamic_cast<CGButton*>(button)) {
            grouped->SetGroup(group);
        }
        button->SetBitmap(spec.bitmap, 7);
        button->SetToolTip(LangText(spec.toolTip));
        button->SetDrawFocus(false);
        button->SizeToImage();
        // Zoom and the two directions are toggles, which report each click once (on or off); the others report a
        // release.
        const bool toggle = dynamic_cast<CTButton*>(button) != nullptr;
        connect(button, &CIButton::command, this, [this, toggle](int id, int code) {
            if (code == CIButton::kCodeReleased || toggle) {
                OnCommand(id);
            }
        });
        m_buttons[static_cast<size_t>(spec.id - 25000)] = button;
    }
    if (m_forwardButton != nullptr) {
        m_forwardButton->Select();
    }
}

CIButton* CPBBottom::Button(int controlId) const
{
    const int index = controlId - 25000;
    return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

void CPBBottom::OnCommand(int controlId)
{
    switch (controlId) {
    case kStepBackward: Publish("STEP_BACKWARD_CLICKED", 0, 0); break;
    case kStepForward: Publish("STEP_FORWARD_CLICKED", 0, 0); break;
    case kPlayPause: TogglePlayPause(); break;
    case kBackward: Publish("DIRECTION_CHANGED", 0, 0); break;
    case kForward: Publish("DIRECTION_CHANGED", 1, 0); break;
    case kSpeedDown: SpeedDown(); break;
    case kSpeedUp: SpeedUp(); break;
    case kDigitalZoom: Publish("DZOOM_CLICKED", m_zoom != nullptr && m_zoom->GetCheck() ? 1 : 0, 0); break;
    case kCapture: Publish("CAPTURE_CLICKED", 0, 0); break;
    case kDownload: Publish("DOWNLOAD_CLICKED", 0, 0); break;
    case kReport: Publish("REPORT_CLICKED", 0, 0); break;
    case kViewPopup: Publish("VIEW_POPUP_CLICKED", 0, 0); break;
    default: break;
    }
}

void CPBBottom::TogglePlayPause()
{
    SetPlaying(!m_playing);
    WriteLogLevel(ZEM_LOG_SITE("CPBBottom::OnBnClickedPlayPause"), 3, "%s : %d\n", "CPBBottom::OnBnClickedPlayPause",
                  m_playing ? 1 : 0);
    Publish("PLAY_PAUSE_CLICKED", m_playing ? 1 : 0, 0);
}

void CPBBottom::SetPlaying(bool playing)
{
    m_playing = playing;
    if (CIButton* button = Button(kPlayPause)) {
        button->SetBitmap(playing ? kPauseImage : kPlayImage, 7);
    }
}

void CPBBottom::SpeedUp()
{
    if (m_speed >= kMaxSpeed) {
        return;
    }
    ++m_speed;
    CWMManagerEx::GetInstance()->SendToAll(UM_PLAYBACK_SPEED, static_cast<uintptr_t>(m_speed), 0);
    update();
}

void CPBBottom::SpeedDown()
{
    if (m_speed <= 0) {
        return;
    }
    --m_speed;
    CWMManagerEx::GetInstance()->SendToAll(UM_PLAYBACK_SPEED, static_cast<uintptr_t>(m_speed), 0);
    update();
}

std::string CPBBottom::SpeedLabel(int index)
{
    return index <= 0 ? std::string("x0.5") : "x" + std::to_string(index);
}

void CPBBottom::SetTimeRange(const SystemTime& from, const SystemTime& to, const SystemTime& eventTime)
{
    if (!m_times.SetRange(from, to, eventTime)) {
        return;
    }
    m_eventOffset = pbbottom::WholeSeconds(eventTime, from);
    m_range = pbbottom::WholeSeconds(to, from);
    if (m_slider != nullptr) {
        m_slider->SetRange(0, m_range);
        m_slider->SetPosition(m_range / 2);
        m_slider->UpdateThumb();
        m_slider->update();
    }
}

void CPBBottom::SetCurrentTime(const SystemTime& time)
{
    const int position = m_times.SetCurrent(time);
    // The slider is moved on the user-interface thread; a bar gone (or stopped) by then drops the call.
    m_calls.Post([this, position] {
        if (m_slider != nullptr) {
            m_slider->SetPosition(position);
        }
    });
}

SystemTime CPBBottom::GetCurrentTime() const
{
    return m_times.GetCurrent();
}

int CPBBottom::GetSliderPosition() const
{
    return m_slider != nullptr ? m_slider->GetPosition() : 0;
}

void CPBBottom::SetButtonVisible(int index, bool visible)
{
    if (index >= 0 && index < static_cast<int>(m_visible.size())) {
        m_visible[static_cast<size_t>(index)] = visible;
    }
}

bool CPBBottom::QueueSliderNotification(int position, int kind)
{
    if (m_dragThread.GetQueuedJobCount() >= kQueueLimit) {
        return false;
    }
    return m_dragThread.AddJob([this, position, kind] { DeliverDrag(position, kind); }) != 0;
}

void CPBBottom::DeliverDrag(int position, int kind)
{
    uint32_t message = 0;
    if (kind == kPressed) {
        message = UM_TIMEBAR_DRAG_BEGIN;
    } else if (kind == kReleased) {
        message = UM_TIMEBAR_DRAG_END;
    } else if (m_dragThread.GetQueuedJobCount() == 0) {
        message = UM_TIMEBAR_DRAG_MOVE;  // a run of moves collapses into its last one
    }
    if (message == 0) {
        return;
    }
    // Sent: every playback panel has handled it when this returns, or the bar stopped meanwhile (the delivery
    // then goes with it).
    m_calls.Send([this, message, position] {
        CWMManagerEx::GetInstance()->SendToAll(message, static_cast<uintptr_t>(position), 0);
        ++m_delivered;
    });
}

void CPBBottom::StopDragThread()
{
    m_calls.Stop();  // a delivery waiting for this thread is let go
    m_dragThread.Destroy(false);
}

void CPBBottom::DrawEventBand(QPainter& painter, const QRect& client)
{
    if (m_range <= 0) {
        return;
    }
    const ui_util::CBitmapDC band(kEventBand);
    const int width = client.width() - 1;
    // In floating point: the track is usually far narrower than the range in seconds.
    const int x = client.left() + static_cast<int>(static_cast<double>(m_eventOffset) * width / m_range);
    const int right = client.left() + width;
    if (!band.IsEmpty() && right > x) {
        band.Stretch(painter, QRect(x, client.top() + 1, right - x, band.Height()));
    }
}

QRect CPBBottom::SpeedLabelRect() const
{
    const CIButton* down = Button(kSpeedDown);
    const CIButton* up = Button(kSpeedUp);
    if (down == nullptr || up == nullptr) {
        return {};
    }
    return QRect(QPoint(down->geometry().right() + 1, 0), QPoint(up->geometry().left() - 1, height() - 1));
}

void CPBBottom::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    PatFillRect(painter, kBackground, rect());
    CFontSpec font;
    font.Set(0, std::max(6, GetClientFontBaseSize() - 2), 400, 0xC5C5C5, GetClientFontFace(), 0);
    DrawTextWithFont(painter, SpeedLabelRect(), font, SpeedLabel(m_speed), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CPBBottom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    update();
}

void CPBBottom::LayoutControls()
{
    if (m_slider == nullptr || Button(kCapture) == nullptr) {
        return;
    }
    const int w = width();
    const int h = height();
    const auto centred = [h](const CIButton* button) {
        const int bh = button->GetImageSize().height();
        return bh >= h ? 0 : (h - bh) / 2;
    };
    const auto place = [](CIButton* button, int x, int y) {
        if (button != nullptr) {
            button->MoveTo(x, y);
        }
    };
    const auto right = [](const CIButton* button) { return button->x() + button->GetImageSize().width(); };
    const int y = centred(Button(kStepBackward));
    place(Button(kStepBackward), 5, y);
    place(Button(kPlayPause), right(Button(kStepBackward)) + 2, y);
    place(Button(kStepForward), right(Button(kPlayPause)) + 2, y);
    place(Button(kBackward), right(Button(kStepForward)) + 8, y);
    place(Button(kForward), right(Button(kBackward)), y);
    place(Button(kSpeedDown), right(Button(kForward)) + 8, y);
    place(Button(kSpeedUp), right(Button(kSpeedDown)) + 24, y);

    const int ry = centred(Button(kDigitalZoom));
    const std::pair<int, int> order[] = {{kShowViewPopup, kViewPopup}, {kShowReport, kReport},
                                         {kShowDownload, kDownload},    {kShowCapture, kCapture},
                                         {kShowDigitalZoom, kDigitalZoom}};
    int edge = w - 5;
    int leftMost = -1;
    for (const auto& [flag, id] : order) {
        CIButton* button = Button(id);
        if (button == nullptr) {
            continue;
        }
        if (!m_visible[static_cast<size_t>(flag)]) {
            button->hide();
            continue;
        }
        const int x = edge - button->GetImageSize().width();
        button->MoveTo(x, ry);
        button->show();
        leftMost = x;
        edge = x - 5;
    }
    const int sx = right(Button(kSpeedUp)) + 20;
    const int limit = leftMost >= 0 ? leftMost : w - 5;
    const int sliderHeight = 18;
    const int sy = (h - sliderHeight) / 2 > 0 ? (h - sliderHeight) / 2 : 0;
    m_slider->setGeometry(sx, sy, std::max(0, limit - sx - 10), sliderHeight);
    update();
}
