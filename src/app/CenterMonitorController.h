#pragma once
// The monitor controller: runs the program's event loop and owns the main window, the live player of its wall
// and the live analytics adapter that feeds the player's overlays.
//
// Until the event and detail monitors exist, its main window is a small stand-in: the product's caption bar with
// the operator's name, and a live wall of the first cameras the operator may see (as many as the event
// monitor's grid holds), so that the program is usable.

#include "analytics/live/LiveAnalyticsAdapter.h"
#include "app/ClientServices.h"
#include "app/LiveWallDisplay.h"
#include "player/SyncPlayerLive.h"
#include "ui/controls/DlgBase.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class CZemApp;

// The stand-in main window.
class CPlaceholderMonitor : public CDlgBase {
    Q_OBJECT
public:
    explicit CPlaceholderMonitor(std::function<void()> onClose);
    CD3Display& Wall() { return *m_wall; }
    // Places the wall below the caption bar, inside the frame (once it is made, and at every resize).
    void LayoutWall();

protected:
    void OnCloseRequest() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_onClose;
    CD3Display* m_wall;  // a child of the window
};

class CCenterMonitorController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLiveAnalytics = "live analytics adapter";
    static constexpr const char* kLivePlayer = "live player";

    explicit CCenterMonitorController(CZemApp& app);
    ~CCenterMonitorController() override;

    // The main window with its wall, the live player connected to the cameras and the live analytics started.
    bool Create();
    // The program's event loop; returns when Exit was called or the main window was closed.
    void Exec();
    void Exit();
    // Stops the live analytics and the player and hides the window (the loop has ended).
    void Close();

    QWidget* GetMainWindow() const { return m_window.get(); }
    CPlaceholderMonitor* GetPlaceholder() const { return m_window.get(); }
    CLiveWallDisplay* GetDisplay() const { return m_display.get(); }
    // The camera keys on the wall, channel by channel.
    const std::vector<int32_t>& GetWallCameras() const { return m_cameras; }
    std::vector<ClientServiceState> GetServiceStates() const;
    // The main window's caption.
    static std::string MakeCaption(const std::string& product, const std::string& userName, const std::string& loginID);

private:
    static void OnAnalyticsRecord(const VARMessage& message, void* context);
    void ConnectCameras();

    CZemApp& m_app;
    std::unique_ptr<CPlaceholderMonitor> m_window;
    std::unique_ptr<CLiveWallDisplay> m_display;
    std::unique_ptr<CSyncPlayerLive> m_player;
    std::vector<int32_t> m_cameras;
    // Records come on the analytics threads: the player is used under the shared lock, closed under the
    // exclusive one.
    mutable std::shared_mutex m_playerLock;
    CLiveAnalyticsAdapter m_analytics;
    std::atomic<bool> m_analyticsStarted{false};
};
