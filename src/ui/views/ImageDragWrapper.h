#pragma once
// A small picture that follows the pointer while an item is dragged. One borderless window serves the whole
// process; between drags it is parked off screen at (99000, 0), 6 x 6. Until CreateDragWindow has made that
// window, every operation returns false and does nothing.

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>

class QWidget;

class CImageDragWrapper {
public:
    static constexpr int kParkX = 99000;
    static constexpr int kParkSize = 6;

    CImageDragWrapper() = default;
    virtual ~CImageDragWrapper() = default;

    // Makes the process-wide drag window (user-interface thread); nothing when it exists.
    static void CreateDragWindow();
    static void DestroyDragWindow();
    static QWidget* DragWindow();

    // Shows the picture (none: an empty window) of the size with its top-left corner at the point given in
    // the source's coordinates.
    bool BeginDrag(QWidget* source, int width, int height, const QPoint& point, const QPixmap& picture);
    bool DragMove(const QPoint& point);
    bool EndDrag();

private:
    QPointer<QWidget> m_source;
    QPoint m_hotSpot;
};
