#include "panels/DlgDevInfo.h"

#include "ui/controls/Skin.h"

#include <QPainter>

CDlgDevInfo::CDlgDevInfo(QWidget* parent, IDataStore* store, std::unique_ptr<ILivePanelPlayer> player)
    : CDlgBaseForZem(parent), m_basic(store), m_roi(std::move(player), store)
{
    SetMinTrackSize(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
}

CDlgDevInfo::~CDlgDevInfo() = default;

void CDlgDevInfo::SetDevice(const _EVENT_KEY& key)
{
    m_basic.m_key = key;
    // The region panel sets its own flag from the key: whether the device has regions of type 1, which its ROI
    // list needs, not whether intelligent events are referred to.
    m_roi.SetEventKey(key);
}

std::string CDlgDevInfo::MakeCaption() const
{
    return " " + LangText(kCaptionText) + " - " + m_basic.GetCameraName();
}

bool CDlgDevInfo::OnInitDialog()
{
    if (!CDlgBaseForZem::OnInitDialog()) {
        return false;
    }
    const std::string caption = MakeCaption();
    setWindowTitle(QString::fromStdString(caption));
    m_titleBar.SetTitle(caption);
    if (!m_basic.Create(this, kBasicPanelId) || !m_roi.Create(this, kROIPanelId)) {
        return false;
    }
    Reposition();
    return true;
}

void CDlgDevInfo::Reposition()
{
    setGeometry(GetInitialRect());
    m_titleBar.setGeometry(GetTitleBarRect());
    m_basic.setGeometry(m_basicRect);
    m_roi.setGeometry(m_roiRect);
    update();
}

void CDlgDevInfo::DrawContent(QPainter& painter)
{
    painter.fillRect(rect().adjusted(3, 3, -3, -3), QColor(0x2A, 0x2A, 0x2A));
}
