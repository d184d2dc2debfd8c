#pragma once
// What the computer registration request dialog does, apart from drawing it: after a login refused for an
// unregistered computer, the operator picks one of this computer's network adapters, names the device, adds a
// description and sends one registration request (the one CJovDataAdapter::RequestMacRegistration sends) to
// the management server. The window shows what the logic hands its view and passes the operator's input on.

#include "core/Util.h"
#include "management/JovDataAdapter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IUserMacRegRequestView {
public:
    virtual ~IUserMacRegRequestView() = default;
    // The adapter list, one row per adapter: name, IP address, MAC address, description.
    virtual void ShowAdapters(const std::vector<NetworkAdapterInfo>& adapters) = 0;
    // The details edits: name, IP address, MAC address and the device name (the adapter's description); the
    // device name may be edited exactly when the description is empty.
    virtual void ShowDetails(const NetworkAdapterInfo& adapter, bool deviceNameEditable) = 0;
    // Runs the exchange with the server and returns its answer. A window runs it off its user-interface thread
    // and keeps the operator from ending the dialog until it is done.
    virtual bool RunRequest(const std::function<bool()>& exchange) { return exchange(); }
    // The outcome, in the program's message box (modal).
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
    // Ends the dialog with the result.
    virtual void Close(int result) = 0;
};

class CUserMacRegRequest {
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    // Language texts: the outcome when the server took the request, and when it did not.
    static constexpr int kTextRequested = 503;
    static constexpr int kTextNotRequested = 502;
    static constexpr size_t kMaxDescription = 128;

    explicit CUserMacRegRequest(IUserMacRegRequestView& view) : m_view(view) {}

    // The server and the login just tried.
    void SetTarget(const std::string& address, int32_t port, const std::string& loginId, const std::string& password);
    // The message-box caption (the application's display title).
    void SetCaption(const std::string& caption) { m_caption = caption; }

    // Reads the adapter list (CJovDataAdapter::GetNetworkAdapters), shows it and the first adapter.
    void Init();
    // The list's selection moved: shows that adapter; an index outside the list changes nothing.
    void SelectAdapter(int index);
    // The operator's edits. The description keeps at most 128 characters; the device name is taken only while
    // it may be edited.
    void SetDeviceName(const std::string& name);
    void SetDescription(const std::string& description);

    // The request button: without a server (no address and no port) closes with OK at once; otherwise sends the
    // request, shows text 503 or 502 and closes with OK.
    void Request();
    // The cancel button or the title bar's close button.
    void Cancel() { m_view.Close(kResultCancel); }

    // The item the request sends: EncType 1, the IP address, the MAC address enciphered (Base64), the device
    // name and the description.
    MacRegistrationItem BuildItem() const;

    const std::vector<NetworkAdapterInfo>& GetAdapters() const { return m_adapters; }
    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetDescription() const { return m_description; }
    bool IsDeviceNameEditable() const { return m_deviceNameEditable; }

private:
    IUserMacRegRequestView& m_view;
    std::string m_address;
    int32_t m_port = 0;
    std::string m_loginId;
    std::string m_password;
    std::string m_caption;
    std::vector<NetworkAdapterInfo> m_adapters;
    // The details edits.
    std::string m_ipAddress;
    std::string m_macAddress;
    std::string m_deviceName;
    std::string m_description;
    bool m_deviceNameEditable = true;
};
