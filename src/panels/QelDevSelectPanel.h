#pragma once
// The side panel in which the operator chooses the cameras a metadata search covers: on the left every camera
// with an analytics device suited to the panel's mode, under its camera groups; on the right the cameras chosen
// so far, under the group through which they were chosen (cameras added one by one sit under a "no group"
// node). The chosen set is a map from camera-group number to camera numbers; owners read it when they build a
// search.

#include "panels/PanelBase.h"
#include "ui/views/tree/EntityTreeContainer.h"
#include "ui/views/tree/EntityTreeCtrl.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEntityTreeContainer;
class CIButton;
class CTBLCamera;
class CTBLCameraGroup;
class CTBLUser;
class IDataStore;
class QMenu;

// Camera-group number -> the camera numbers chosen under it, in the order added, without duplicates.
using CameraSelection = std::map<int32_t, std::vector<int32_t>>;

class CQelDevSelectPanel : public CPanelBase, public IEntityTreePopupMenu {
public:
    // The entry of cameras chosen one by one; the largest key, so it comes last.
    static constexpr int32_t kNoGroup = 2147483647;
    static constexpr int kSourceId = 32546;
    static constexpr int kTargetId = 32547;
    static constexpr uint32_t kContainerFrame = 0x191714;  // the trees' frame colour
    static constexpr int kAddArrowId = 32555;
    static constexpr int kRemoveArrowId = 32556;
    static constexpr int kAddId = 32552;
    static constexpr int kRemoveId = 32553;
    static constexpr int kClearId = 32554;
    static constexpr int kMenuMoveId = 32557;
    static constexpr int kMenuDeviceBase = 32558;
    // Modes: which cameras qualify.
    static constexpr int kModeAny = 1;
    static constexpr int kModeLPR = 2;
    static constexpr int kModeFR = 3;

    // Without a store the client's configuration store is used.
    explicit CQelDevSelectPanel(IDataStore* store = nullptr);
    ~CQelDevSelectPanel() override;

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    bool Create(QWidget* parent, int controlId) override;

    void GetSelectedDevices(CameraSelection& selection) const;
    // Does not touch the trees: the next fill shows it.
    void SetSelectedDevices(const CameraSelection& selection);
    bool HasSelectedDevices() const { return !m_selection.empty(); }

    // ---- Operations of the buttons, double-clicks and the context menu
    void AddSelectedItems();
    void RemoveSelectedItems();
    void ClearSelection();
    void AddClickedItem(TreeItem item);
    void RemoveClickedItem(TreeItem item);
    void OnTreePopupMenu(CEntityTreeCtrl* tree, TreeItem item) override;
    void FillSourceTree();
    void FillTargetTree();

    CEntityTreeContainer& Source() { return *m_source; }
    CEntityTreeContainer& Target() { return *m_target; }
    CIButton& Button(int controlId);
    // The text of a camera node ("%d:%s:[%s]" in test mode).
    std::string GetCameraText(const CTBLCamera* camera) const;

    // Set by owners when they take or restore the selection; the panel never reads it.
    bool m_chosen = false;
    // Text 184; also the name of the no-group node.
    std::string m_title;

    // ---- Seams: the logged-in user (whose camera permissions count), the context menu's run (returns the
    // chosen command, 0 when dismissed) and the device information dialog.
    std::function<std::shared_ptr<CTBLUser>()> m_currentUser;
    std::function<int(QMenu& menu)> m_runMenu;
    std::function<void(int32_t qelDeviceId)> m_showDeviceInfo;

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    IDataStore& Store() const;
    bool SetUpContainer(CEntityTreeContainer& container, int controlId);
    static void OnTreeEvent(CEntityTreeCtrl* tree, int32_t code, void* a, void* b, intptr_t userData);
    void OnContainerNotified(int controlId, int code);

    std::shared_ptr<CTBLCamera> FindCamera(int32_t number) const;
    std::shared_ptr<CTBLCamera> FindEligibleCamera(int32_t number) const;
    bool CameraQualifies(const CTBLCamera& camera) const;
    bool GroupHasEligibleCamera(CTBLCameraGroup& group) const;
    bool MatchesFilter(CEntityTreeCtrl& tree, int32_t cameraNumber) const;
    bool IsCameraPermitted(int32_t cameraNumber) const;

    TreeItem FindGroupItem(CEntityTreeCtrl& tree, int32_t groupNumber) const;
    TreeItem FindCameraChild(CEntityTreeCtrl& tree, TreeItem parent, int32_t cameraNumber) const;
    TreeItem AddGroupNode(CEntityTreeCtrl& tree, CTBLCameraGroup& group);
    void AddCameraNode(CEntityTreeCtrl& tree, int32_t cameraNumber);
    std::shared_ptr<CTBLCameraGroup> MakeNoGroupEntry() const;
    TreeItem NoGroupItem(bool create);

    void AddGroupToTarget(CTBLCameraGroup& group);
    void AddCameraToTarget(const CTBLCamera& camera);
    bool RemoveCamera(TreeItem item);
    void RemoveGroup(TreeItem item);
    void RemoveFromSelection(int32_t groupNumber, int32_t cameraNumber);
    void RemoveEmptyAncestors(TreeItem parent);
    void AddItems(const std::vector<TreeItem>& items);
    void RemoveItems(const std::vector<TreeItem>& items);
    void SortTrees();
    void ShowDeviceInfo(int32_t qelDeviceId);
    // The item's table and key; false when the tree holds no entity for it.
    static bool EntityOf(CEntityTreeCtrl& tree, TreeItem item, std::string& table, int32_t& key);

    IDataStore* m_store;
    int m_mode = kModeAny;
    QRect m_leftTitle;
    QRect m_rightTitle;
    QRect m_leftTree;
    QRect m_rightTree;
    CEntityTreeContainer* m_source;  // children
    CEntityTreeContainer* m_target;
    CameraSelection m_selection;
    std::map<int, CIButton*> m_buttons;
    bool m_created = false;
};
