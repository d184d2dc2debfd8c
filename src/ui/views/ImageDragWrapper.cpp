#include "ui/views/ImageDragWrapper.h"

#include <QPainter>
#include <QWidget>

namespace {

class CDragPictureWindow : public QWidget {
public:
    CDragPictureWindow()
        // A tool-tip kind of window: placed where it is told, above the others, never activated (a drag that
        // took the focus from its tree would end).
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(CImageDragWrapper::kParkX, 0, CImageDragWrapper::kParkSize, CImageDragWrapper::kParkSize);
    }
    QPixmap picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!picture.isNull()) {
            QPainter(this).drawPixmap(rect(), picture);
        }
    }
};

QPointer<CDragPictureWindow>& DragWindowSlot()
{
    static QPointer<CDragPictureWindow> window;
    return window;
}

}  // namespace

void CImageDragWrapper::CreateDragWindow()
{
    if (DragWindowSlot().isNull()) {
        DragWindowSlot() = new CDragPictureWindow;
        DragWindowSlot()->show();
    }
}

void CImageDragWrapper::DestroyDragWindow()
{
    delete DragWindowSlot().data();
}

QWidget* CImageDragWrapper::DragWindow()
{
    return DragWindowSlot().data();
}

bool CImageDragWrapper::BeginDrag(QWidget* source, int width, int height, const QPoint& point,
                                  const QPixmap& picture)
{
    CDragPictureWindow* window = DragWindowSlot().data();
    if (window == nullptr) {
        return false;
    }
    m_source = source;
    m_hotSpot = QPoint(0, 0);
    const QPoint screen = source != nullptr ? source->mapToGlobal(point) : point;
    window->setGeometry(QRect(screen - m_hotSpot, QSize(width, height)));
    window->picture = picture;
    window->update();
    return true;
}

bool CImageDragWrapper::DragMove(const QPoint& point)
{
    CDragPictureWindow* window = DragWindowSlot().data();
    if (window == nullptr) {
        return false;
    }
    if (!m_source.isNull()) {
        window->move(m_source->mapToGlobal(point) - m_hotSpot);
    }
    return true;
}

bool CImageDragWrapper::EndDrag()
{
    CDragPictureWindow* window = DragWindowSlot().data();
    if (window == nullptr) {
        return false;
    }
    if (!m_source.isNull()) {
        m_source = nullptr;
        window->picture = QPixmap();
        window->setGeometry(kParkX, 0, kParkSize, kParkSize);
    }
    return true;
}
