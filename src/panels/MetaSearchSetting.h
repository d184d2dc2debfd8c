#pragma once
// The metadata search settings: a small menu of search kinds on the left (objects always, faces when some
// analytics server recognises faces, plates when some analytics device reads plates) and, on the right, one
// page per kind. Each page puts a time range, the camera selection and the kind's input side by side and, when
// asked, checks the operator's input and fills its search request, or tells the operator what is missing.

#include "analytics/search/QelMetaSearcher.h"
#include "core/MessagePublisher.h"
#include "panels/MetaSearchLPR.h"
#include "panels/PanelBase.h"
#include "panels/QelDevSelectPanel.h"
#include "panels/SelectionPanels.h"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDataStore;

using MetaSearchResult = LprSearchResult;

// The request's cameras: for each selection entry in key order, each camera in its order that the store still
// holds (a camera chosen under two entries is listed twice).
std::vector<SEARCH_DEVICE> MakeSearchDevices(const CameraSelection& selection, IDataStore& store);

// What the object page reads of its class input.
struct ObjectSearchInput {
    std::vector<SEARCH_DEVICE> devices;
    SystemTime start{};
    SystemTime end{};
    bool hasCheckedClass = false;
    std::vector<int32_t> classIds;
    bool confidenceSettingOn = false;  // the hidden setting ObjectSearchConfidenceEnable
    bool confidenceChecked = false;
    int confidence = 0;
    int category = 0;
    int colour1 = 0;
    int colour2 = 0;
    int kindIndex = 0;
};
MetaSearchResult MakeObjectSearchParm(const ObjectSearchInput& input);

// What the face page reads of its face input.
struct FaceSearchInput {
    std::vector<SEARCH_DEVICE> devices;
    SystemTime start{};
    SystemTime end{};
    int similarityIndex = 0;
    std::string featureText;
};
MetaSearchResult MakeFaceSearchParm(const FaceSearchInput& input);

// The class selection input of the object page, as the page reads it.
class IObjectClassInput {
public:
    virtual ~IObjectClassInput() = default;
    virtual CPanelBase& Panel() = 0;
    // Walks the class tree in pre-order, expanding every item with children, and stops at the first checked
    // leaf; false when there is none (the expansion stays).
    virtual bool FindCheckedLeaf() = 0;
    virtual std::vector<int32_t> GetCheckedClassIds() = 0;
    virtual bool IsConfidenceChecked() const = 0;
    virtual int GetConfidence() const = 0;
    // The class panel's current arrangement and the colour ids shown in its two colour lists.
    virtual int GetCategory() const = 0;
    virtual int GetColourId(int list) const = 0;
    // The index of the two-entry search-kind list.
    virtual int GetSearchKindIndex() const = 0;
};

// The face input of the face page.
class IFaceSearchInput {
public:
    virtual ~IFaceSearchInput() = default;
    virtual CPanelBase& Panel() = 0;
    virtual int GetSimilarityIndex() const = 0;
    // The text form of the loaded image's face feature; empty without an image or when extraction failed.
    virtual std::string GetFeatureText() = 0;
};

// How the pages make their inputs and read the installation.
struct MetaSearchInputs {
    std::function<std::unique_ptr<IObjectClassInput>()> objectInput;
    std::function<std::unique_ptr<IFaceSearchInput>()> faceInput;
    // Whether the analytics databases offer the letter-matching function.
    bool letterMatch = false;
    IDataStore* store = nullptr;  // none: the client's configuration store
    // Shows a refusal (numbered text); none: the program's message box.
    std::function<void(QWidget* owner, int text)> showMessage;
};

class CQelMetaSearchSettingPageBase : public CPanelBase {
public:
    CQelMetaSearchSettingPageBase() = default;
    bool Create(QWidget* parent, int controlId) override;

    virtual bool CreateControls() { return true; }
    virtual bool OnEnter() { return true; }
    virtual bool OnLeave() { return true; }
    virtual bool MakeSearchParm() { return false; }

    void Enter();
    void Leave();
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    META_SEARCH_PARM* GetSearchParm() { return MakeSearchParm() ? &m_searchParm : nullptr; }
    META_SEARCH_PARM& SearchParm() { return m_searchParm; }

protected:
    META_SEARCH_PARM m_searchParm;
    bool m_active = false;
};

// The three pages' common part: time range (33001), camera selection (33002), the kind's input (33003).
class CQelMetaSearchSettingPageCommon : public CQelMetaSearchSettingPageBase {
public:
    static constexpr int kTimeId = 33001;
    static constexpr int kDevicesId = 33002;
    static constexpr int kInputId = 33003;

    CQelMetaSearchSettingPageCommon(int deviceMode, const MetaSearchInputs& inputs);
    bool CreateControls() override;

    CTimeSelectPanel& TimePanel() { return m_time; }
    CQelDevSelectPanel& DevicePanel() { return m_devices; }

protected:
    virtual CPanelBase* CreateInput() = 0;
    void OnLayoutControls() override;
    // Refuses with the text in the message box; false.
    bool Refuse(int text);
    // Applies an accepted result: the fields the kind writes are copied into the page's request.
    bool Apply(const MetaSearchResult& result, const std::function<void(const META_SEARCH_PARM&)>& copy);
    std::vector<SEARCH_DEVICE> SelectedDevices();

    MetaSearchInputs m_inputs;
    CTimeSelectPanel m_time;
    CQelDevSelectPanel m_devices;
    CPanelBase* m_input = nullptr;
};

class CQelMetaSearchSettingPageObject : public CQelMetaSearchSettingPageCommon {
public:
    explicit CQelMetaSearchSettingPageObject(const MetaSearchInputs& inputs);
    bool MakeSearchParm() override;
    IObjectClassInput* Input() { return m_classes.get(); }

protected:
    CPanelBase* CreateInput() override;

private:
    std::unique_ptr<IObjectClassInput> m_classes;
};

class CQelMetaSearchSettingPageFR : public CQelMetaSearchSettingPageCommon {
public:
    explicit CQelMetaSearchSettingPageFR(const MetaSearchInputs& inputs);
    bool MakeSearchParm() override;
    IFaceSearchInput* Input() { return m_face.get(); }

protected:
    CPanelBase* CreateInput() override;

private:
    std::unique_ptr<IFaceSearchInput> m_face;
};

class CQelMetaSearchSettingPageLPR : public CQelMetaSearchSettingPageCommon {
public:
    explicit CQelMetaSearchSettingPageLPR(const MetaSearchInputs& inputs);
    bool MakeSearchParm() override;
    CLPRSelectPanel& Input() { return m_plate; }

protected:
    CPanelBase* CreateInput() override;

private:
    CLPRSelectPanel m_plate;
};

// The menu of search kinds; publishes "ITEM_SELECTED" (menu id, caption address) when the choice changes.
class CQelMetaSearchSettingLeft : public QWidget, public IMessagePublisher {
public:
    static constexpr int kTreeId = 22201;

    CQelMetaSearchSettingLeft();
    bool Create(QWidget* parent);
    bool AddMenuItem(const std::string& parentCaption, const std::string& caption, int menuId);
    int SetSelectedItem(const std::string& caption);
    int GetCurrentId() const { return m_currentId; }
    QTreeWidget& Tree() { return m_tree; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();

    QTreeWidget m_tree;
    uint32_t m_background = 0x424242;
    int m_currentId = -1;
};

// The page host: object (34001), face (34002) and plate (34003) pages, one on show.
class CQelMetaSearchSettingRight : public QWidget {
public:
    CQelMetaSearchSettingRight();
    ~CQelMetaSearchSettingRight() override;
    bool Create(QWidget* parent, const MetaSearchInputs& inputs);
    bool SetPage(int menuId);
    CQelMetaSearchSettingPageBase* GetPage(int index) const;
    CQelMetaSearchSettingPageBase* GetCurrentPage() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<std::unique_ptr<CQelMetaSearchSettingPageBase>> m_pages;
    CQelMetaSearchSettingPageBase* m_current = nullptr;
    uint32_t m_background = 0x424242;
};

class CQelMetaSearchSettingPanel : public CPanelBase {
public:
    static constexpr int kLeftId = 34001;
    static constexpr int kRightId = 34002;

    explicit CQelMetaSearchSettingPanel(MetaSearchInputs inputs = {});
    ~CQelMetaSearchSettingPanel() override;
    bool InitPanels(QWidget* parent, int controlId);
    bool Create(QWidget* parent, int controlId) override { return InitPanels(parent, controlId); }
    // The request of the page on show (owned by the page, valid until its next check); null when refused.
    bool GetSearchParm(META_SEARCH_PARM** request);
    void MenuChanged(int menuId, const std::string& caption);

    CQelMetaSearchSettingLeft& Left() { return m_left; }
    CQelMetaSearchSettingRight& Right() { return m_right; }

protected:
    void OnLayoutControls() override;

private:
    static void OnLeftMessage(const PublishedMessage& message);
    void FillMenu();

    MetaSearchInputs m_inputs;
    CQelMetaSearchSettingLeft m_left;
    CQelMetaSearchSettingRight m_right;
};
