#pragma once
// One analytics device of an event with its regions of interest: a one-cell video wall of its own showing the
// device's camera, the list of the device's regions (only when it has polygon regions) and the list of object
// classes of the chosen region's rule (or of the device's class group). Choosing a region in the list, or
// clicking inside one on the video, highlights it on the video and lists its classes. The live variant plays
// the device's camera in the wall.

#include "analytics/records/VAREventMessage.h"
#include "panels/LiveVideoPanel.h"
#include "panels/PanelBase.h"

#include <QPoint>

#include <memory>

class CLayoutOutputArea;
class CListCtrlEx;
class CTBLQelDevice;
class CTBLQelROI;
class IDataStore;

class CROIInfoPanel : public CPanelBase {
public:
    static constexpr int kWallId = 56887;
    static constexpr int kROIListId = 56888;
    static constexpr int kClassListId = 56889;
    static constexpr uint32_t kChosenLine = 0xF47A00;
    static constexpr uint32_t kChosenFill = 0xD65C00;
    static constexpr uint32_t kOtherLine = 0x707070;

    explicit CROIInfoPanel(IDataStore* store = nullptr);
    ~CROIInfoPanel() override;

    // Before Create: the event whose device is shown; decides whether there is a region list.
    void SetEventKey(const _EVENT_KEY& key);
    const _EVENT_KEY& GetEventKey() const { return m_key; }
    bool Create(QWidget* parent, int controlId) override;

    virtual bool StartVideo() { return true; }
    virtual bool StopVideo() { return true; }

    // Highlights the row's region on the video and lists its classes; with `select` the row becomes the
    // list's only selected row.
    bool SelectROI(int row, bool select);
    bool ShowROIClasses(int row);
    // The row of the first region (by number) whose polygon, scaled to the wall, contains the screen point;
    // -1 when none does.
    int FindROIAtPoint(const QPoint& screenPoint) const;
    // A left press on the video (screen point), as the wall reports it.
    void OnVideoClicked(const QPoint& screenPoint);

    bool HasROIList() const { return m_hasROIList; }
    CListCtrlEx* ROIList() const { return m_roiList; }
    CListCtrlEx* ClassList() const { return m_classList; }
    CLayoutOutputArea* Wall() const { return m_wall; }

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;
    IDataStore& Store() const;
    std::shared_ptr<CTBLQelDevice> Device() const;
    bool IsKeyUsable() const;

    _EVENT_KEY m_key;
    CLayoutOutputArea* m_wall = nullptr;  // children
    CListCtrlEx* m_roiList = nullptr;
    CListCtrlEx* m_classList = nullptr;

private:
    static void OnWallEvent(uint32_t code, int channel, int cell, int position, const std::string& source,
                            const void* point, void* user);
    void FillROIList();
    void FillClassList(const std::string& classIds);
    int RowOfROI(int32_t roiId) const;

    IDataStore* m_store;
    bool m_hasROIList = false;
    QRect m_videoFrame;
    QRect m_roiFrame;
    QRect m_classFrame;
};

// Plays the device's camera live in the panel's wall (one display channel).
class CLiveROIInfoPanel : public CROIInfoPanel {
public:
    // Without a player the engine's live player is used.
    explicit CLiveROIInfoPanel(std::unique_ptr<ILivePanelPlayer> player = nullptr, IDataStore* store = nullptr);
    ~CLiveROIInfoPanel() override;

    bool StartVideo() override;
    bool StopVideo() override;
    bool IsPlaying() const { return m_playing; }

private:
    std::unique_ptr<ILivePanelPlayer> m_player;
    bool m_playing = false;
};
