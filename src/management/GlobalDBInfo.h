#pragma once
// The global load: turns a successful login into a usable configuration. It asks the management server which
// database to use, opens the process-wide store on it, fills the lookup facades in a fixed order (publishing
// each step's name on itself as it completes), works out the analytics database connection and opens the
// face-recognition store. Afterwards it is the entry point to the facades and the event-name lookups.
//
// The operator sees the load through an IGlobalLoadView (the progress window and message boxes of the user
// interface); without one the load runs headless.

#include "core/CameraSiteInfo.h"
#include "core/MessagePublisher.h"
#include "data/SystemSettingManager.h"
#include "management/DBStore.h"
#include "management/GlobalInfo.h"
#include "management/GlobalIntelligentSearchInfo.h"
#include "management/QelMetaStorageHost.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Who marks the steps of the progress window as the load publishes their names: the callback the load
// subscribes on itself while the window is up, and its context.
struct LoadStepFollower {
    MessageCallback callback = nullptr;  // none: nothing follows the steps
    void* context = nullptr;
};

// What the load shows: a window of the user interface implements it. Calls come on the loading thread.
class IGlobalLoadView {
public:
    virtual ~IGlobalLoadView() = default;
    // The progress window with the texts of the five steps, up when the call returns, and who marks them.
    virtual LoadStepFollower ShowProgress(const std::vector<std::string>& stepTexts) = 0;
    virtual void CloseProgress() = 0;
    // A modal message box with an OK button.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    // The passing notice over the main window.
    virtual void ShowNotice(const std::string& text) = 0;
};

class CGlobalDBInfo : public IMessagePublisher {
public:
    static constexpr int kLoadSteps = 5;
    static constexpr int kOpenAttempts = 10;

    // The process-wide object over the process-wide store, created on first use; its system-settings facade
    // takes the display's answer of SetHardwareDisplaySupported as it is then.
    static CGlobalDBInfo& GetInstance();
    // Whether the display can use its hardware adapter on this computer (the display layer's support check):
    // the program tells it at start, before the first GetInstance. True until told.
    static void SetHardwareDisplaySupported(bool supported);

    // An object of its own over a store of its own (tests). hardwareDecoding: see CGlobalSystemSettingInfo.
    explicit CGlobalDBInfo(CDBStore& store, bool hardwareDecoding = true);
    ~CGlobalDBInfo() override;

    // The view the load reports to; none (the default) runs headless. Not owned.
    void SetView(IGlobalLoadView* view) { m_view.store(view); }
    // The pause between two attempts at opening a store (200 ms by default), so that a database that is down is
    // not hammered.
    void SetRetryPause(std::chrono::milliseconds pause) { m_retryPause = pause; }

    // The whole load after login: the database list of the management server (exactly one entry), the store
    // opened on it (a loopback address meaning the management server's own), the facades filled, the database
    // connections recorded in the local settings, the analytics connection worked out and the face-recognition
    // store opened. True when the main store is open and every facade loaded.
    // `databaseUnanswered`, given by a caller that waits for a configuration database that does not answer and
    // then loads again: such a failure shows the operator no message, and sets it (it is false otherwise).
    bool InitDatabase(const std::string& address, uint16_t port, const std::string& login, const std::string& password,
                      bool* databaseUnanswered = nullptr);
    // The load again after the analytics database settings changed: InitDatabase, and then what it leaves open
    // follows the settings now configured: the metadata storage reads its databases again, and when the
    // analytics connection moved, the face-recognition store and the analytics database connection are made
    // again on it. True when InitDatabase succeeded and the databases of the changed settings opened; otherwise
    // the analytics databases stay those in use.
    bool ReconnectDatabase(const std::string& address, uint16_t port, const std::string& login,
                           const std::string& password);
    // Opens the main store (up to 10 attempts) and runs Load behind the progress window. `databaseUnanswered`:
    // as for InitDatabase.
    bool LoadWithProgress(const std::string& login, const std::string& password, const std::string& address,
                          int32_t port, const std::string& kind, const std::string& database,
                          bool* databaseUnanswered = nullptr);
    // Fills the facades in order, publishing "LOAD_USER_INFO" ... "LOAD_QEL_INFO" after each step that
    // succeeded; stops at the first failing step.
    bool Load(CClientDataStore* store);
    // Works out AnalyticsDBConnection: the store's analytics database row, else the installation's
    // VADBConnection text, else the main connection; its kind is always the main connection's.
    void ReadQelDBConnection();
    // The analytics metadata storage the load opens after the analytics servers (not owned; none skips it).
    void SetQelMetaStorage(IQelMetaStorageHost* storage) { m_qelStorage.store(storage); }
    IQelMetaStorageHost* GetQelMetaStorage() const { return m_qelStorage.load(); }
    // Opens the face-recognition store ("<analytics db>_fr") when it is not open; up to 10 attempts.
    bool OpenFRStore();

    // Event names, ascending by ID: the configured rules (when asked and an own analytics server exists) and
    // the built-in kinds of the other servers' types.
    std::map<int32_t, std::string> GetIntelligentEventNameMap(bool includeConfigured) const;
    // "" for an unknown ID.
    std::string GetIntelligentEventName(int32_t eventID) const;
    // The built-in kinds of the server types with their display names (language texts 504-512 and "③").
    static std::map<int32_t, std::string> GetBuiltInEventNames(const std::vector<int32_t>& serverTypes);
    // "LOAD_USER_INFO" ... for 0 to 4; "" otherwise.
    static std::string GetLoadStepName(int index);

    CDBStore& GetDBStore() { return m_store; }
    CGlobalUserInfo& GetUserInfo() { return m_users; }
    CGlobalCameraInfo& GetCameraInfo() { return m_cameras; }
    CGlobalXUNInfo& GetXunInfo() { return m_xuns; }
    CGlobalQelInfo& GetQelInfo() { return m_qels; }
    CGlobalSystemSettingInfo& GetSystemSettingInfo() { return m_settings; }
    CGlobalIntelligentSearchInfo& GetIntelligentSearchInfo() { return m_search; }
    CCameraSiteInfo& GetCameraSiteInfo() { return m_siteInfo; }
    // The system setting manager of the last load; none before it. Holders keep theirs across a reload.
    std::shared_ptr<CSystemSettingManager> GetSystemSettingManager() const;

private:
    // Tries the open up to kOpenAttempts times, pausing between attempts.
    template <class Open>
    bool Retry(Open open) const;
    void ShowMessage(int textID) const;

    CDBStore& m_store;
    std::atomic<IGlobalLoadView*> m_view{nullptr};
    std::atomic<IQelMetaStorageHost*> m_qelStorage{nullptr};
    std::chrono::milliseconds m_retryPause{200};

    CGlobalUserInfo m_users;
    CGlobalCameraInfo m_cameras;
    CGlobalXUNInfo m_xuns;
    CGlobalQelInfo m_qels;
    CGlobalSystemSettingInfo m_settings;
    CGlobalIntelligentSearchInfo m_search;
    mutable std::mutex m_managerLock;  // m_settingManager (the pointer)
    std::shared_ptr<CSystemSettingManager> m_settingManager;
    CCameraSiteInfo m_siteInfo;
};
