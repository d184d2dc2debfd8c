#pragma once
// The skinned caption bar of borderless dialogs and windows: three skin images (left end, stretched
// middle, right end), an optional 16 by 16 icon and the caption, and image buttons for minimize,
// maximize, restore and close plus extra buttons of the owner.
//
// Native-caption mode (the default): pressing the bar starts the window system's move of the top-level
// window (or, where the platform has none, moves the window with the mouse); maximizing keeps the
// window on its screen's work area and the bar follows the window's maximized state.
// Self-move mode (SetMovable(true) before creation): the bar drags its parent with the tracking frame.
//
// Commands reach the owner through the command signal: the close button as (11104, 2); extra buttons
// (ids from 20000) unchanged.

#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/MoveWindow.h"
#include "ui/controls/Skin.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <string>

// The description a title bar is created from.
struct TITLEBAR_INFO {
    bool useFiles = false;  // the images below are files, not resource ids
    int leftId = 0;
    QString leftPath;
    int middleId = 0;
    QString middlePath;
    int rightId = 0;
    QString rightPath;
    int iconId = 0;
    int iconCount = 0;
    std::string caption;
    CFontSpec captionFont;
    int style = 0;
    int minimizeId = 0;
    QString minimizePath;
    int maximizeId = 0;
    QString maximizePath;
    int restoreId = 0;
    QString restorePath;
    int closeId = 0;
    QString closePath;
    int buttonFlags = 7;  // 1 minimize, 2 maximize and restore, 4 close
    int inset = 0;
    int barId = 0;
    QWidget* messageTarget = nullptr;
};

class CTitleBar : public CMoveWindow {
    Q_OBJECT
public:
    static constexpr int kMinimize = 11101;
    static constexpr int kMaximize = 11102;
    static constexpr int kRestore = 11103;
    static constexpr int kClose = 11104;
    static constexpr int kFirstExtraCommand = 20000;
    static constexpr int kFlagMinimize = 1;
    static constexpr int kFlagMaximize = 2;
    static constexpr int kFlagClose = 4;

    using PaintCallback = std::function<void(CTitleBar* bar, QPainter& painter, int width, int height)>;

    explicit CTitleBar(QWidget* parent = nullptr);
    ~CTitleBar() override;

    virtual bool Create(const TITLEBAR_INFO& info, QWidget* parent, int id);
    virtual bool CreateFromResources(int leftId, int middleId, int rightId, int iconId, int iconCount,
                                     const std::string& caption, const CFontSpec* font, QWidget* parent, int style,
                                     int minimizeId, int maximizeId, int restoreId, int closeId, int buttonFlags,
                                     int id, int inset);
    virtual bool CreateFromFiles(const QString& leftPath, const QString& middlePath, const QString& rightPath,
                                 int iconId, int iconCount, const std::string& caption, const CFontSpec* font,
                                 QWidget* parent, int style, const QString& minimizePath,
                                 const QString& maximizePath, const QString& restorePath, const QString& closePath,
                                 int buttonFlags, int id, int inset);

    int GetButtonStateMask() const { return m_buttonStateMask; }
    void SetButtonStateMask(int mask) { m_buttonStateMask = mask; }
    virtual void RepositionButtons(int cx, int cy);
    virtual void SetMaximized(bool maximized);
    bool IsMaximized() const { return m_maximized; }
    virtual int GetButtonRightMargin() const { return 7; }
    virtual int GetButtonTop(const QWidget* button) const;
    virtual void DrawBar(QPainter& painter);
    virtual QRect GetCaptionRect() const { return rect(); }

    void SetTitle(const std::string& caption) { m_caption = caption; }
    const std::string& GetTitle() const { return m_caption; }
    void InvalidateCaption();
    void SetPaintCallback(PaintCallback callback) { m_paintCallback = std::move(callback); }
    // Where a caption drawn from the left must end at the latest (what the paint callback draws, a clock, begins
    // there); -1: at the buttons. A caption longer than its room is cut with an ellipsis, never drawn under them.
    void SetCaptionEnd(int x) { m_captionEnd = x; }
    int GetBarHeight() const { return m_middle.Height(); }
    int GetButtonsLeft() const { return m_buttonsLeft; }
    void SetCaptionAlignment(int alignment) { m_captionAlignment = alignment; }
    void SetButtonAlignment(int alignment) { m_buttonAlignment = alignment; }
    void SetButtonTopOffset(int offset) { m_buttonTop = offset; }
    // Caption icon: an icon resource (drawn 16 by 16) when set before creation, else a bitmap strip.
    void SetLoadIcon(bool iconResource) { m_iconResource = iconResource; }
    // Extra caption buttons, placed left of the standard ones; the owner fills the list.
    std::list<std::shared_ptr<CGButton>>& ExtraButtons() { return m_extraButtons; }
    void AddExtraButton(const std::shared_ptr<CGButton>& button);

    CIButton* MinimizeButton() const { return m_minimize.get(); }
    CIButton* MaximizeButton() const { return m_maximizeButton.get(); }
    CIButton* RestoreButton() const { return m_restore.get(); }
    CIButton* CloseButton() const { return m_close.get(); }
    QRect NormalRect() const { return m_normalRect; }
    QRect WorkArea() const { return m_workArea; }

signals:
    void command(int id, int code);

protected:
    virtual void CreateButtons();
    void OnButtonCommand(int id, int code);
    bool OnTrackStart(const QPoint& client, const QPoint& screen) override;
    void OnTrackMove(const QPoint& client, const QPoint& screen) override;
    void OnTrackEnd(const QPoint& client, const QPoint& screen) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Images {
        int left = 0, middle = 0, right = 0;
        QString leftPath, middlePath, rightPath;
        int minimize = 0, maximize = 0, restore = 0, close = 0;
        QString minimizePath, maximizePath, restorePath, closePath;
    };
    bool CreateBar(const Images& images, int iconId, int iconCount, const std::string& caption,
                   const CFontSpec* font, QWidget* parent, int buttonFlags, int id, int inset);
    void Attach();
    void Detach();
    QWidget* TopWindow() const;
    // Keeps a maximized window on its screen's work area.
    void FitToWorkArea();

    ui_util::CBitmapDC m_left;
    ui_util::CBitmapDC m_middle;
    ui_util::CBitmapDC m_right;
    int m_iconId = 0;
    int m_iconCount = 1;
    std::string m_caption;
    int m_captionAlignment = 0;
    CFontSpec m_captionFont;
    std::unique_ptr<CIButton> m_minimize;
    std::unique_ptr<CIButton> m_maximizeButton;
    std::unique_ptr<CIButton> m_restore;
    std::unique_ptr<CIButton> m_close;
    Images m_images;
    int m_buttonFlags = 0;
    bool m_maximized = false;
    QRect m_normalRect;
    PaintCallback m_paintCallback;
    int m_captionEnd = -1;
    int m_buttonsLeft = 0;
    QRect m_workArea;
    bool m_iconResource = false;
    QIcon m_icon;
    int m_inset = 0;
    int m_buttonStateMask = 15;
    int m_buttonAlignment = 0;
    int m_buttonTop = 0;
    std::list<std::shared_ptr<CGButton>> m_extraButtons;
    QPointer<QWidget> m_attachedTo;  // native-caption mode: the window whose caption this bar is
    bool m_liveMove = false;         // moving the window by hand where the platform has no system move
    QPoint m_liveMoveOffset;
    bool m_fitting = false;
};
