#pragma once
// The loading window: a small top-most window that lists the steps of the configuration load, marks each
// finished step with a check mark and turns a spinner beside the step in progress. The load itself runs on
// a worker thread; the window lives on the user-interface thread, which keeps painting (the spinner moves
// every 100 ms) and handling events throughout.
//
// Its user: construct, Create(owner), AddStep for each step, Show(); while loading, SetStepDone (from any
// thread), or OnLoadStep subscribed to the load's step announcements; delete it when the load has ended.
// CLoadResourceView makes it for the global configuration load, which subscribes OnLoadStep, and RunLoad runs
// such a load on a worker while the window is up.

#include "core/MessagePublisher.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/FontSpec.h"
#include "display/qt/GuiCallQueue.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLoadResourceWnd : public QWidget {
public:
    static constexpr int kInitialWidth = 208;
    static constexpr int kInitialHeight = 8;
    static constexpr int kRowHeight = 30;
    static constexpr int kContentInset = 4;
    static constexpr int kFrameIntervalMs = 100;
    // How long a step announcement waits before its line is marked, so that each step can be seen.
    static constexpr int kStepDelayMs = 500;
    static constexpr ColorRef kBackground = 0x545454;
    static constexpr ColorRef kTextColour = 0xFFFFFF;
    static constexpr ColorRef kDoneColour = 0xE5D381;
    // The language texts of the five load steps: 111 to 115.
    static constexpr int kFirstStepText = 111;

    struct Step {
        std::string text;
        bool done = false;
    };

    CLoadResourceWnd();
    ~CLoadResourceWnd() override;

    // Remembers the owner (the window whose screen the loading window is centred on; may be none) and makes
    // the window: top-most, without caption or taskbar entry.
    bool Create(QWidget* owner);
    // Stores the step (replacing the text of an existing id) as not done; the window grows by one row.
    void AddStep(int id, const std::string& text);
    // Starts the spinner, sizes the window (the one-step form takes the size of its face picture) and shows
    // it centred on the owner's screen. False without steps or when the spinner runs already.
    bool Show();
    // Marks the step done (an unknown id gets a done step without text). Safe from any thread: off the
    // user-interface thread the change is posted to it.
    void SetStepDone(int id);
    // The callback of the configuration load's step announcements (context: the window): after the step
    // delay it marks the announced step done ("LOAD_USER_INFO" 0 ... "LOAD_QEL_INFO" 4; other names change
    // nothing). Runs on the loading thread.
    static void OnLoadStep(const PublishedMessage& message);

    const std::map<int, Step>& Steps() const { return m_steps; }
    bool IsAnimating() const { return m_animation.isActive(); }
    int GetFrameIndex() const { return m_frameIndex; }
    // Spinner frames drawn since Show.
    int GetFramesDrawn() const { return m_framesDrawn; }
    // The size the list form takes: 208 wide, 8 + 30 a step high.
    QSize ListSize() const { return QSize(m_width, m_height); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void NextFrame();
    void MarkDone(int id);
    void Draw(QPainter& painter);

    std::map<int, Step> m_steps;
    int m_width = kInitialWidth;
    int m_height = kInitialHeight;
    int m_frameIndex = 0;
    int m_framesDrawn = 0;
    QTimer m_animation;
    bool m_cancelAllowed = false;
    QPointer<QWidget> m_owner;
    CGuiCallQueue m_calls;  // steps marked from the loading thread
};

// What the configuration load shows, on the loading window and the client's message boxes. The load calls
// it on its own thread; every call reaches the user-interface thread as a posted call, and ShowMessage waits
// there for the operator (or until the view is destroyed, or the program quits: CGuiCallQueue::Send). The
// user-interface thread must keep handling events while a load uses the view: RunLoad does.
class CLoadResourceView : public IGlobalLoadView {
public:
    explicit CLoadResourceView(QWidget* owner);
    ~CLoadResourceView() override;
    CLoadResourceView(const CLoadResourceView&) = delete;
    CLoadResourceView& operator=(const CLoadResourceView&) = delete;

    // Waits until the window is up (or the view goes, or the program quits); the window's OnLoadStep follows the
    // steps.
    LoadStepFollower ShowProgress(const std::vector<std::string>& stepTexts) override;
    void CloseProgress() override;
    void ShowMessage(const std::string& title, const std::string& text) override;
    void ShowNotice(const std::string& text) override;

    // The loading window while it is up (user-interface thread).
    CLoadResourceWnd* Window() const { return m_window.get(); }

    // Runs the load on a worker thread, handing it a view over the owner, and returns its result when it has
    // ended. Meanwhile the calling (user-interface) thread handles events: the window animates, timers and
    // posted messages run.
    static bool RunLoad(QWidget* owner, const std::function<bool(IGlobalLoadView& view)>& load);

private:
    QPointer<QWidget> m_owner;
    // Lives on the user-interface thread; calls still queued die with it, and a load waiting for one is let go.
    CGuiCallQueue m_calls;
    std::unique_ptr<CLoadResourceWnd> m_window;
};
