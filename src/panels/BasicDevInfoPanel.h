#pragma once
// The basic device information of an event's analytics device: a painted two-column table of thirteen facts
// about its camera, the camera's recording server and the analytics server. Every value is looked up when the
// panel paints, so it always shows the current configuration; a missing row leaves its values empty.

#include "analytics/records/VAREventMessage.h"
#include "panels/PanelBase.h"

#include <QRect>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTBLCamera;
class CTBLQel;
class CTBLQelDevice;
class CTBLXUN;
class IDataStore;

class CBasicDevInfoPanel : public CPanelBase {
public:
    static constexpr int kRows = 13;

    // The rows come from the store (none: the program's main store).
    explicit CBasicDevInfoPanel(IDataStore* store = nullptr);

    bool Create(QWidget* parent, int controlId) override;
    // The device whose facts are shown (only its validity and analytics-device id are used).
    _EVENT_KEY m_key;

    // The chain of rows: the camera of the key's device, its recording server, the camera's analytics device and
    // that device's analytics server; each none when the one before is.
    std::shared_ptr<CTBLCamera> GetCamera() const;
    std::shared_ptr<CTBLXUN> GetXun() const;
    std::shared_ptr<CTBLQelDevice> GetQelDevice() const;
    std::shared_ptr<CTBLQel> GetQel() const;
    std::string GetCameraName() const;
    // The thirteen rows as painted: the label ("<text> :") and the value.
    std::vector<std::pair<std::string, std::string>> GetRows() const;
    // The label and value rectangles of a row (0-12), as the last lay-out placed them.
    QRect GetLabelRect(int row) const { return m_labelRects[row]; }
    QRect GetValueRect(int row) const { return m_valueRects[row]; }

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    QRect m_labelRects[kRows];
    QRect m_valueRects[kRows];
    IDataStore& Store() const;
    IDataStore* m_store;
};
