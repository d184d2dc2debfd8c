#include "eventmonitor/window/EventMonitor.h"

#include "app/DlgAbout.h"
#include "core/DateTime.h"
#include "core/ModuleVersion.h"
#include "core/ZemError.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>

namespace {

constexpr int kFrame = 3;

}  // namespace

CEventMonitorBase::CEventMonitorBase(IDataStore* store, std::shared_ptr<IEventClock> clock)
    : CBaseMonitor(kEventMonitor), m_clientArea(store, std::move(clock))
{
    if (store != nullptr) {
        m_toolBar.SetDataStore(store);  // the tool bar's filters and pickers read the cells' configuration
    }
}

CEventMonitorBase::~CEventMonitorBase()
{
    m_toolBar.Unsubscribe(OnToolBarMessage);
    // Children that are members leave their parent before they go.
    m_clientArea.setParent(nullptr);
    m_toolBar.setParent(nullptr);
}

std::string CEventMonitorBase::GetCaption() const
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    std::string date;
    FormatDateTime(date, true, false, ProgramFileTime(), kDateOrderSystem);
    return values->EventMonitorDef.Caption + " - v" + GetModuleVersionText() + " (" + date + ")";
}

bool CEventMonitorBase::OnInitDialog()
{
    if (!CBaseMonitor::OnInitDialog()) {
        return false;
    }
    if (!m_toolBar.Create(this)) {
        return false;
    }
    m_toolBar.Subscribe(OnToolBarMessage, this, 0);
    const std::string caption = GetCaption();
    setWindowTitle(QString::fromStdString(caption));
    m_titleBar.SetTitle(caption);
    if (m_clientArea.Create(this)) {
        m_clientAreaCreated = true;
        m_clientArea.CalcLayoutCells(CGlobalLocalInfo::GetInstance().Values()->AppSettings.LastLayoutIndex);
        LayoutChildren();
        return true;
    }
    // Without its client area the program cannot work: the operator is told why, and the program ends.
    std::string text = LangText(kCreateFailedText);
    const std::string error = CZemError::GetInstance().GetLastError();
    const size_t place = text.find("%s");
    text = place != std::string::npos ? text.replace(place, 2, error) : text + " " + error;
    QMessageBox::critical(nullptr, QString::fromStdString(GetCaption()), QString::fromStdString(text));
    QCoreApplication::exit(0);
    return false;
}

void CEventMonitorBase::OnToolBarMessage(const PublishedMessage& message)
{
    auto* self = static_cast<CEventMonitorBase*>(message.context);
    CEventMonitorClientArea& area = self->m_clientArea;
    if (message.topic == CEventMonitorToolBar::kThumbnailTopic) {
        CFoldableSplitter& splitter = area.Splitter();
        splitter.ToggleFold();
        area.Engine().SetUserFolded(splitter.IsFolded());
        if (!splitter.IsFolded()) {
            area.StripPane().UpdatePageCount();
        }
    } else if (message.topic == CEventMonitorToolBar::kLayoutTopic) {
        const int result = area.CalcLayoutCells(static_cast<int>(message.first));
        if (message.second != 0) {
            *reinterpret_cast<int*>(message.second) = result == 0 ? 1 : 0;
        }
    }
}

// The event monitor with its clock -------------------------------------------------------------------------------------

CEventMonitor::~CEventMonitor()
{
    if (m_clockTimer != 0) {
        killTimer(m_clockTimer);
    }
    m_titleBar.SetPaintCallback(nullptr);
}

bool CEventMonitor::OnInitDialog()
{
    setWindowIcon(CSkin::Load(128, devicePixelRatioF()));
    CEventMonitorBase::OnInitDialog();
    m_titleBar.SetPaintCallback([this](CTitleBar*, QPainter& painter, int width, int height) {
        DrawTitleClock(painter, width, height);
    });
    m_clockTimer = startTimer(kClockTimerMs);
    LayoutChildren();
    update();
    return true;
}

void CEventMonitor::DrawTitleClock(QPainter& painter, int width, int height)
{
    const ui_util::CBitmapDC face(kClockBitmap);
    const int x = (width - face.Width()) / 2;
    const int y = (height - face.Height()) / 2 - 1;
    face.Draw(painter, x, y);
    const std::string now = GetDateTimeText(GetLocalSystemTime(), true, true, kDateOrderSystem);
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    QFont font(QString::fromStdString(values->Font1.FaceName));
    font.setFamilies({font.family(), "DejaVu Sans"});
    font.setPixelSize(values->Font1.Height > 0 ? values->Font1.Height : 15);
    font.setBold(true);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(0xDE, 0xDE, 0xDE));
    painter.drawText(QRect(x, y, face.Width(), face.Height() + 1), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(now));
    painter.restore();
}

void CEventMonitor::LayoutChildren()
{
    const QRect inner = rect().adjusted(kFrame, kFrame, -kFrame, -kFrame);
    const int barHeight = m_titleBar.height() > 0 ? m_titleBar.height() : 30;
    m_titleBar.setGeometry(inner.left(), inner.top(), inner.width(), barHeight);
    // The caption ends before the clock in the bar's middle.
    m_titleBar.SetCaptionEnd((inner.width() - ui_util::CBitmapDC(kClockBitmap).Width()) / 2 - 6);
    const int toolTop = inner.top() + barHeight;
    m_toolBar.setGeometry(inner.left(), toolTop, inner.width(), m_toolBar.GetHeight());
    const int areaTop = toolTop + m_toolBar.GetHeight();
    m_clientArea.setGeometry(inner.left(), areaTop, inner.width(), std::max(0, inner.bottom() + 1 - areaTop));
}

void CEventMonitor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_clockTimer) {
        m_titleBar.InvalidateCaption();
        return;
    }
    CEventMonitorBase::timerEvent(event);
}
