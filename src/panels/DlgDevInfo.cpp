#include "panels/DlgDevInfo.h"

#include "ui/controls/Skin.h"

#include <QPainter>

CDlgDevInfo::CDlgDevInfo(QWidget* parent, IDataStore* store) : CDlgBaseForZem(parent), m_basic(store)
{
    SetMinTrackSize(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
}

CDlgDevInfo::~CDlgDevInfo() = default;

void CDlgDevInfo::SetDevice(const _EVENT_KEY& key)
{
    m_basic.m_key = key;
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
    if (!m_basic.Create(this, kBasicPanelId)) {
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
    update();
}

void CDlgDevInfo::DrawContent(QPainter& painter)
{
    painter.fillRect(rect().adjusted(3, 3, -3, -3), QColor(0x2A, 0x2A, 0x2A));
}
