#include "app/ToolBarBase.h"

#include "app/ClientSkin.h"

#include <QPainter>
#include <QPaintEvent>

CToolBarBase::CToolBarBase()
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // the background images cover the whole bar
}

CToolBarBase::~CToolBarBase() = default;

bool CToolBarBase::Create(QWidget* parent, int controlId, int leftBitmap, int rightBitmap, int middleBitmap)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", controlId);
    setObjectName(QString::number(controlId));
    setGeometry(0, 0, 0, 0);
    m_captionFont.Set(0, 11, 400, 0x999999, GetClientFontFace(), 1);
    m_leftBitmap = leftBitmap;
    m_rightBitmap = rightBitmap;
    m_middleBitmap = middleBitmap;
    m_left.LoadFromResource(leftBitmap);
    m_right.LoadFromResource(rightBitmap);
    m_middle.LoadFromResource(middleBitmap);
    show();
    return true;
}

int CToolBarBase::GetHeight() const
{
    return m_middle.Height();
}

void CToolBarBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!m_middle.IsEmpty()) {
        m_middle.Stretch(painter, QRect(0, 0, width(), m_middle.Height()));
    }
    if (!m_left.IsEmpty()) {
        m_left.Draw(painter, 0, 0);
    }
    if (!m_right.IsEmpty()) {
        m_right.Draw(painter, width() - m_right.Width(), 0);
    }
    OnDrawBar(painter);
}

void CToolBarBase::resizeEvent(QResizeEvent* event)
{
    OnLayoutBar(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}
