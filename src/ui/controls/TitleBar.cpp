#include "ui/controls/TitleBar.h"

#include "core/Log.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/windows/Monitors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>

namespace {

// The window whose caption a bar is, to its bar (native-caption mode). GUI thread only.
std::map<QWidget*, CTitleBar*>& AttachedBars()
{
    static std::map<QWidget*, CTitleBar*> bars;
    return bars;
}

}  // namespace

CTitleBar::CTitleBar(QWidget* parent) : CMoveWindow(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

CTitleBar::~CTitleBar()
{
    Detach();
}

bool CTitleBar::Create(const TITLEBAR_INFO& info, QWidget* parent, int id)
{
    if (info.useFiles) {
        return CreateFromFiles(info.leftPath, info.middlePath, info.rightPath, info.iconId, info.iconCount,
                               info.caption, &info.captionFont, parent, info.style, info.minimizePath,
                               info.maximizePath, info.restorePath, info.closePath, info.buttonFlags, id, info.inset);
    }
    return CreateFromResources(info.leftId, info.middleId, info.rightId, info.iconId, info.iconCount, info.caption,
                               &info.captionFont, parent, info.style, info.minimizeId, info.maximizeId,
                               info.restoreId, info.closeId, info.buttonFlags, id, info.inset);
}

bool CTitleBar::CreateFromResources(int leftId, int middleId, int rightId, int iconId, int iconCount,
                                    const std::string& caption, const CFontSpec* font, QWidget* parent, int,
                                    int minimizeId, int maximizeId, int restoreId, int closeId, int buttonFlags,
                                    int id, int inset)
{
    Images images;
    images.left = leftId;
    images.middle = middleId;
    images.right = rightId;
    images.minimize = minimizeId;
    images.maximize = maximizeId;
    images.restore = restoreId;
    images.close = closeId;
    return CreateBar(images, iconId, iconCount, caption, font, parent, buttonFlags, id, inset);
}

bool CTitleBar::CreateFromFiles(const QString& leftPath, const QString& middlePath, const QString& rightPath,
                                int iconId, int iconCount, const std::string& caption, const CFontSpec* font,
                                QWidget* parent, int, const QString& minimizePath, const QString& maximizePath,
                                const QString& restorePath, const QString& closePath, int buttonFlags, int id,
                                int inset)
{
    Images images;
    images.leftPath = leftPath;
    images.middlePath = middlePath;
    images.rightPath = rightPath;
    images.minimizePath = minimizePath;
    images.maximizePath = maximizePath;
    images.restorePath = restorePath;
    images.closePath = closePath;
    return CreateBar(images, iconId, iconCount, caption, font, parent, buttonFlags, id, inset);
}

bool CTitleBar::CreateBar(const Images& images, int iconId, int iconCount, const std::string& caption,
                          const CFontSpec* font, QWidget* parent, int buttonFlags, int id, int inset)
{
    if (parent == nullptr) {
        return false;
    }
    m_iconId = iconId;
    m_iconCount = iconCount;
    m_caption = caption;
    if (m_iconResource && iconId != 0) {
        m_icon = QIcon(CSkin::PathOf(iconId));
    }
    setParent(parent);
    setObjectName(QString("TitleBar%1").arg(id));
    auto load = [](ui_util::CBitmapDC& skin, int skinId, const QString& path) {
        if (!path.isEmpty()) {
            skin.LoadFromFile(path);
        } else if (skinId != 0) {
            skin.LoadFromResource(skinId);
        }
    };
    load(m_left, images.left, images.leftPath);
    load(m_middle, images.middle, images.middlePath);
    load(m_right, images.right, images.rightPath);
    if (font != nullptr) {
        m_captionFont = *font;
    }
    m_inset = inset;
    m_images = images;
    m_buttonFlags = buttonFlags;
    Attach();
    show();
    return true;
}

void CTitleBar::Attach()
{
    CreateButtons();
    m_maximized = false;
    QWidget* window = TopWindow();
    if (!IsMovable() && window != nullptr) {
        auto& bars = AttachedBars();
        auto existing = bars.find(window);
        if (existing != bars.end() && existing->second != this) {
            // One caption per window: a second bar would fight the first over the window's state.
            WriteLogLevel(ZEM_LOG_SITE("CTitleBar::Attach"), 1,
                          "ERROR - The window has a title bar already; this bar stays detached.\r\n");
        } else {
            m_normalRect = window->geometry();
            bars[window] = this;
            m_attachedTo = window;
            window->installEventFilter(this);
        }
    }
    QWidget* owner = parentWidget();
    QRect place(0, 0, owner->width(), GetBarHeight());
    if (m_inset != 0) {
        place = QRect(m_inset, m_inset, owner->width() - 2 * m_inset, GetBarHeight());
    }
    setGeometry(place);
    RepositionButtons(0, 0);
}

void CTitleBar::Detach()
{
    if (m_attachedTo) {
        m_attachedTo->removeEventFilter(this);
    }
    auto& bars = AttachedBars();
    for (auto it = bars.begin(); it != bars.end();) {
        it = it->second == this ? bars.erase(it) : std::next(it);
    }
    m_attachedTo = nullptr;
}

QWidget* CTitleBar::TopWindow() const
{
    return parentWidget() != nullptr ? parentWidget()->window() : nullptr;
}

void CTitleBar::CreateButtons()
{
    struct Spec {
        std::unique_ptr<CIButton>* button;
        int command;
        int id;
        QString path;
        int flag;
    };
    const Spec specs[] = {
        {&m_minimize, kMinimize, m_images.minimize, m_images.minimizePath, kFlagMinimize},
        {&m_maximizeButton, kMaximize, m_images.maximize, m_images.maximizePath, kFlagMaximize},
        {&m_restore, kRestore, m_images.restore, m_images.restorePath, kFlagMaximize},
        {&m_close, kClose, m_images.close, m_images.closePath, kFlagClose},
    };
    for (const Spec& spec : specs) {
        spec.button->reset();
        if (spec.id == 0 && spec.path.isEmpty()) {
            continue;
        }
        auto button = std::make_unique<CIButton>();
        button->Create(this, spec.command);
        button->setFocusPolicy(Qt::NoFocus);  // the caption's buttons are for the mouse; keys have Alt+F4
        if (spec.id != 0) {
            button->SetBitmap(spec.id, m_buttonStateMask);
        } else {
            button->LoadStateImages(spec.path, m_buttonStateMask);
        }
        button->SizeToImage();
        if (spec.command == kRestore) {
            button->hide();
        }
        if ((m_buttonFlags & spec.flag) == 0) {
            button->EnableButton(false);
        }
        connect(button.get(), &CIButton::command, this, &CTitleBar::OnButtonCommand);
        *spec.button = std::move(button);
    }
}

void CTitleBar::AddExtraButton(const std::shared_ptr<CGButton>& button)
{
    if (!button) {
        return;
    }
    button->setParent(this);
    connect(button.get(), &CIButton::command, this, &CTitleBar::OnButtonCommand);
    m_extraButtons.push_back(button);
    RepositionButtons(0, 0);
}

void CTitleBar::OnButtonCommand(int id, int code)
{
    QWidget* window = TopWindow();
    switch (id) {
    case kMinimize:
        if (window != nullptr) {
            window->showMinimized();
        }
        return;
    case kMaximize:
        SetMaximized(true);
        if (window != nullptr) {
            window->showMaximized();
            FitToWorkArea();
        }
        return;
    case kRestore:
        SetMaximized(false);
        if (window != nullptr) {
            window->showNormal();
            if (!m_normalRect.isEmpty()) {
                window->setGeometry(m_normalRect);
            }
        }
        return;
    case kClose:
        emit command(kClose, CIButton::kCodeReleased);
        return;
    default:
        if (id >= kFirstExtraCommand) {
            emit command(id, code);
        }
        return;
    }
}

void CTitleBar::RepositionButtons(int cx, int cy)
{
    const int width = (cx == 0 || cy == 0) ? this->width() : cx;
    int x = width - GetButtonRightMargin();
    if (m_close) {
        x -= m_close->width();
        m_close->move(x, GetButtonTop(m_close.get()));
        m_buttonsLeft = x;
    }
    if (m_restore && m_maximizeButton) {
        x -= m_restore->width();
        m_restore->move(x, GetButtonTop(m_restore.get()));
        m_maximizeButton->setGeometry(QRect(QPoint(x, GetButtonTop(m_maximizeButton.get())), m_restore->size()));
        m_buttonsLeft = x;
    }
    if (m_minimize) {
        x -= m_minimize->width();
        m_minimize->move(x, GetButtonTop(m_minimize.get()));
        m_buttonsLeft = x;
    }
    for (const auto& extra : m_extraButtons) {
        if (extra && !extra->isHidden()) {
            x -= extra->width();
            extra->move(x, GetButtonTop(extra.get()));
            m_buttonsLeft = x;
        }
    }
    update();
}

int CTitleBar::GetButtonTop(const QWidget* button) const
{
    const int barHeight = GetCaptionRect().height();
    const int buttonHeight = button != nullptr ? button->height() : 0;
    int offset = 0;
    if (m_buttonAlignment == 2) {
        offset = (barHeight - buttonHeight) / 2;
    } else if (m_buttonAlignment == 3) {
        offset = barHeight - buttonHeight;
    }
    return m_buttonTop + offset;
}

void CTitleBar::SetMaximized(bool maximized)
{
    m_maximized = maximized;
    if (m_restore) {
        m_restore->setVisible(maximized);
    }
    if (m_maximizeButton) {
        m_maximizeButton->setVisible(!maximized);
    }
}

void CTitleBar::InvalidateCaption()
{
    QRect area = rect();
    if (m_buttonsLeft > 0) {
        area.setRight(m_buttonsLeft - 1);
    }
    update(area);
}

void CTitleBar::DrawBar(QPainter& painter)
{
    QRect r = GetCaptionRect();
    m_left.Draw(painter, 0, 0);
    m_middle.Stretch(painter, QRect(m_left.Width(), 0, r.width(), m_middle.Height()));
    m_right.Draw(painter, r.width() - m_right.Width(), 0);

    if (m_captionAlignment != 0 && m_captionAlignment != 1) {
        return;
    }
    ui_util::CBitmapDC iconStrip;
    int imageWidth = 0;
    if (m_icon.isNull() && m_iconId != 0 && iconStrip.LoadFromResource(m_iconId)) {
        imageWidth = iconStrip.Width() / std::max(1, m_iconCount);
    }
    auto drawStripIcon = [&](int x) {
        iconStrip.StripImage(0, std::max(1, m_iconCount)).Draw(painter, x, (r.height() - iconStrip.Height()) / 2);
    };
    m_captionFont.Select(painter);
    QString caption = QString::fromStdString(m_caption);
    if (m_captionAlignment == 0) {
        r.setLeft(r.left() + 5);
        if (!m_icon.isNull()) {
            m_icon.paint(&painter, QRect(r.left(), (r.height() - 16) / 2, 16, 16));
            r.setLeft(r.left() + 23);
        } else if (imageWidth > 0) {
            drawStripIcon(r.left());
            r.setLeft(r.left() + imageWidth + 7);
        }
        // The caption ends before the buttons (and what the callback draws), shortened where it is longer.
        int end = m_buttonsLeft > 0 ? m_buttonsLeft - 6 : r.right();
        if (m_captionEnd >= 0) {
            end = std::min(end, m_captionEnd);
        }
        r.setRight(std::max(r.left(), end));
        caption = QFontMetrics(painter.font()).elidedText(caption, Qt::ElideRight, r.width());
        DrawFormattedText(painter, r, caption, DT_VCENTER | DT_SINGLELINE);
    } else {
        const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(caption);
        const int x = (r.width() - textWidth - 10) / 2;
        if (!m_icon.isNull()) {
            m_icon.paint(&painter, QRect(x - 16, (r.height() - 16) / 2, 16, 16));
        } else if (imageWidth > 0) {
            drawStripIcon(x - imageWidth);
        }
        DrawFormattedText(painter, r, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    m_captionFont.Unselect(painter);
}

void CTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x2B, 0x2B, 0x2B));
    DrawBar(painter);
    if (m_paintCallback) {
        m_paintCallback(this, painter, width(), height());
    }
}

void CTitleBar::resizeEvent(QResizeEvent* event)
{
    CMoveWindow::resizeEvent(event);
    RepositionButtons(width(), height());
}

void CTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (IsMovable() || event->button() != Qt::LeftButton) {
        CMoveWindow::mousePressEvent(event);
        return;
    }
    QWidget* window = TopWindow();
    if (window == nullptr || m_maximized) {
        return;
    }
    // The window system moves the window; without one (or where it refuses) the bar moves it itself.
    QWindow* handle = window->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    m_liveMove = true;
    m_liveMoveOffset = event->globalPosition().toPoint() - window->pos();
    grabMouse();
}

void CTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_liveMove) {
        if (QWidget* window = TopWindow()) {
            window->move(event->globalPosition().toPoint() - m_liveMoveOffset);
        }
        return;
    }
    CMoveWindow::mouseMoveEvent(event);
}

void CTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_liveMove && event->button() == Qt::LeftButton) {
        m_liveMove = false;
        releaseMouse();
        return;
    }
    CMoveWindow::mouseReleaseEvent(event);
}

void CTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_restore && m_maximizeButton) {
        OnButtonCommand(m_maximized ? kRestore : kMaximize, CIButton::kCodeReleased);
        return;
    }
    CMoveWindow::mouseDoubleClickEvent(event);
}

bool CTitleBar::OnTrackStart(const QPoint&, const QPoint&)
{
    if (parentWidget() != nullptr) {
        m_target = QRect(parentWidget()->mapToGlobal(QPoint(0, 0)), parentWidget()->size());
    }
    return true;
}

void CTitleBar::OnTrackMove(const QPoint&, const QPoint& screen)
{
    m_target.moveTopLeft(screen - m_pressPoint);
}

void CTitleBar::OnTrackEnd(const QPoint& client, const QPoint& screen)
{
    if (!IsFrameShown()) {
        return;  // a click does not move the window
    }
    OnTrackMove(client, screen);
    PlaceOnScreen(parentWidget(), m_target);
}

void CTitleBar::FitToWorkArea()
{
    QWidget* window = TopWindow();
    if (window == nullptr || !m_maximized || m_fitting) {
        return;
    }
    const CMonitor monitor = CMonitor::FromWindow(window);
    if (!monitor.IsValid()) {
        return;
    }
    m_workArea = monitor.GetWorkRect();
    if (window->geometry() == m_workArea) {
        return;
    }
    const QRect was = window->geometry();
    WriteLog(ZEM_LOG_SITE("CTitleBar::OnParentWndProc"), "[INFO] WM_GETMINMAXINFO (%d, %d, %d, %d) / (%d, %d, %d, %d)\r\n",
             was.x(), was.y(), was.width(), was.height(), m_workArea.left(), m_workArea.top(), m_workArea.width(),
             m_workArea.height());
    m_fitting = true;
    window->setGeometry(m_workArea);
    m_fitting = false;
}

bool CTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* window = m_attachedTo.data();
    if (watched != window || window == nullptr) {
        return CMoveWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (window->isMaximized() && !m_maximized) {
            SetMaximized(true);
            update();
            QTimer::singleShot(0, this, [this] { FitToWorkArea(); });
        } else if (!window->isMaximized() && m_maximized) {
            SetMaximized(false);
            if (!m_normalRect.isEmpty()) {
                window->setGeometry(m_normalRect);
            }
            update();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (m_maximized) {
            if (window->isVisible() && !m_fitting) {
                QTimer::singleShot(0, this, [this] { FitToWorkArea(); });
            }
        } else if (!window->isMaximized() && !window->isMinimized()) {
            m_normalRect = window->geometry();  // the normal rectangle follows the window
        }
        break;
    case QEvent::ScreenChangeInternal:
        if (m_maximized) {
            QTimer::singleShot(0, this, [this] { FitToWorkArea(); });
        }
        break;
    default:
        break;
    }
    return CMoveWindow::eventFilter(watched, event);
}
