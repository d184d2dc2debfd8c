#pragma once
// A top-level window in the program's skin, with a task-bar entry of its own: a coloured border of fixed
// width, a skinned title bar inside it along the top, and one client child filling the rest. It can place itself against the edges or in
// the middle of the work area of a monitor, closes from its title bar's close button or the window
// system's close, and announces its destruction ("MSG_WINDOW_DESTROY" while its children still exist,
// "MSG_WINDOW_DESTROYED" after).

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/controls/TitleBar.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class CSkinFrameWindow : public QWidget, public IMessagePublisher {
public:
    static constexpr int kTitleBarId = 100;
    static constexpr const char* kDestroyTopic = "MSG_WINDOW_DESTROY";
    static constexpr const char* kDestroyedTopic = "MSG_WINDOW_DESTROYED";
    // Placements.
    static constexpr int kKeep = 0;
    static constexpr int kNear = 1;  // left or top
    static constexpr int kCentre = 2;
    static constexpr int kFar = 3;   // right or bottom

    CSkinFrameWindow();
    ~CSkinFrameWindow() override;

    // The window's class name, made on the first creation from the object's address.
    virtual QString RegisterClass();
    const QString& ClassName() const { return m_className; }
    // Places the rectangle by the placements on the work area of the monitor nearest to the parent (or,
    // without one, to the cursor), then creates the window there with its icon and title bar.
    virtual bool Create(QWidget* parent, QRect& rect, uintptr_t parameter);
    // Closes it as its close button does: the window and its children go, for good.
    void DestroyWindow();
    void setVisible(bool visible) override;
    bool IsDestroyed() const { return m_destroyed; }

    void SetClientChild(QWidget* child);
    QWidget* ClientChild() const { return m_client; }
    TITLEBAR_INFO& TitleBarInfo() { return m_titleBarInfo; }
    CTitleBar& TitleBar() { return m_titleBar; }
    int CaptionHeight() const;
    // Where the rectangle goes on the work area by the placements (the size is kept).
    static QRect PlaceOnWorkArea(const QRect& rect, const QRect& work, int horizontal, int vertical);

    int iconId = 0;
    std::string windowText;
    int borderWidth = 3;
    ColorRef borderColour = 0x363636;
    ColorRef bodyColour = 0x2F2F2F;
    int horizontalPlacement = kKeep;
    int verticalPlacement = kKeep;

protected:
    virtual void LayoutFrame();
    // The commands of the title bar: the close button destroys the window.
    virtual void OnCommand(int id, int code);
    // Before the window goes, and after its destruction has been announced.
    virtual void OnDestroy() {}
    virtual void OnDestroyed() {}
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CTitleBar m_titleBar;
    TITLEBAR_INFO m_titleBarInfo;
    QString m_className;
    QPointer<QWidget> m_client;
    QPointer<QWidget> m_parent;
    bool m_destroyed = false;
};
