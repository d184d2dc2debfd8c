#include "ui/windows/SkinFrameWindow.h"

#include "ui/controls/Skin.h"
#include "ui/windows/Monitors.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>

CSkinFrameWindow::CSkinFrameWindow()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSkinFrameWindow::~CSkinFrameWindow() = default;

QString CSkinFrameWindow::RegisterClass()
{
    return QString("TOVARIN_FRAMEWND_%1").arg(reinterpret_cast<quintptr>(this));
}

QRect CSkinFrameWindow::PlaceOnWorkArea(const QRect& rect, const QRect& work, int horizontal, int vertical)
{
    QRect placed = rect;
    if (horizontal == kNear) {
        placed.moveLeft(work.left());
    } else if (horizontal == kCentre) {
        placed.moveLeft(work.left() + (work.width() - rect.width()) / 2);
    } else if (horizontal == kFar) {
        placed.moveLeft(work.left() + work.width() - rect.width());
    }
    if (vertical == kNear) {
        placed.moveTop(work.top());
    } else if (vertical == kCentre) {
        placed.moveTop(work.top() + (work.height() - rect.height()) / 2);
    } else if (vertical == kFar) {
        placed.moveTop(work.top() + work.height() - rect.height());
    }
    return placed;
}

bool CSkinFrameWindow::Create(QWidget* parent, QRect& rect, uintptr_t)
{
    if (m_className.isEmpty()) {
        m_className = RegisterClass();
    }
    m_parent = parent;
    if (horizontalPlacement != kKeep || verticalPlacement != kKeep) {
        const QRect work = (parent != nullptr ? CMonitor::FromWindow(parent) : CMonitor::FromCursor()).GetWorkRect();
        rect = PlaceOnWorkArea(rect, work, horizontalPlacement, verticalPlacement);
    }
    // An application window with a task-bar entry of its own: not transient for the parent, which it
    // follows only into destruction.
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    if (parent != nullptr) {
        connect(parent, &QObject::destroyed, this, [this] { DestroyWindow(); });
    }
    setObjectName(m_className);
    setWindowTitle(QString::fromStdString(windowText));
    setGeometry(rect);
    if (iconId != 0) {
        const QPixmap big = CSkin::Load(iconId, 1.0);
        if (!big.isNull()) {
            QIcon icon;
            icon.addPixmap(big.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            icon.addPixmap(big.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            setWindowIcon(icon);
        }
    }
    if (!m_titleBar.Create(m_titleBarInfo, this, kTitleBarId)) {
        return false;
    }
    connect(&m_titleBar, &CTitleBar::command, this, [this](int id, int code) { OnCommand(id, code); });
    LayoutFrame();
    return true;
}

int CSkinFrameWindow::CaptionHeight() const
{
    return m_titleBar.GetBarHeight();
}

void CSkinFrameWindow::SetClientChild(QWidget* child)
{
    m_client = child;
    if (child != nullptr) {
        child->setParent(this);
        child->show();
    }
    LayoutFrame();
}

void CSkinFrameWindow::LayoutFrame()
{
    const int b = borderWidth;
    const int h = CaptionHeight();
    m_titleBar.setGeometry(b, b, width() - 2 * b, h);
    if (m_client) {
        m_client->setGeometry(QRect(QPoint(b, b + h), QPoint(width() - b - 1, height() - b - 1)));
    }
}

void CSkinFrameWindow::resizeEvent(QResizeEvent*)
{
    LayoutFrame();
}

void CSkinFrameWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(borderColour));
    painter.fillRect(rect().adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), ColorFromRef(bodyColour));
}

void CSkinFrameWindow::OnCommand(int id, int)
{
    if (id == CTitleBar::kClose) {
        DestroyWindow();
    }
}

void CSkinFrameWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    DestroyWindow();
}

void CSkinFrameWindow::DestroyWindow()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    Publish(kDestroyTopic, 0, 0);
    OnDestroy();
    hide();
    // The window goes with its children's: it is not shown again.
    destroy(true, true);
    setWindowIcon(QIcon());
    Publish(kDestroyedTopic, 0, 0);
    OnDestroyed();
}

void CSkinFrameWindow::setVisible(bool visible)
{
    if (visible && m_destroyed) {
        return;
    }
    QWidget::setVisible(visible);
}
