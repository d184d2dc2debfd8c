#pragma once
// The device information dialog: for the analytics device of one event, a fixed 1420 x 660 window centred on its
// monitor, with the basic device information on the left and the device's camera live with its regions of
// interest on the right.

#include "app/DlgBaseForZem.h"
#include "panels/BasicDevInfoPanel.h"
#include "panels/ROIInfoPanel.h"

#include <memory>

class IDataStore;

class CDlgDevInfo : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kWidth = 1420;
    static constexpr int kHeight = 660;
    static constexpr int kBasicPanelId = 58111;
    static constexpr int kROIPanelId = 58112;
    static constexpr int kCaptionText = 167;

    // Without a player the region panel uses the engine's live player.
    explicit CDlgDevInfo(QWidget* parent = nullptr, IDataStore* store = nullptr,
                         std::unique_ptr<ILivePanelPlayer> player = nullptr);
    ~CDlgDevInfo() override;

    // The event whose device is shown, before exec.
    void SetDevice(const _EVENT_KEY& key);

    bool OnInitDialog() override;
    void Reposition();
    CBasicDevInfoPanel& BasicPanel() { return m_basic; }
    CLiveROIInfoPanel& ROIPanel() { return m_roi; }
    // "<text 167> - <camera name>" after a blank.
    std::string MakeCaption() const;

protected:
    void DrawContent(QPainter& painter) override;

private:
    const QRect m_basicRect{QPoint(4, 35), QPoint(309, 655)};
    const QRect m_roiRect{QPoint(310, 35), QPoint(1415, 655)};
    CBasicDevInfoPanel m_basic;
    CLiveROIInfoPanel m_roi;
};
