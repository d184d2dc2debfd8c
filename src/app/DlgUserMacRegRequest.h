#pragma once
// The computer registration request: after the management server refused a login because this computer is not
// registered for the user, the operator picks one of this computer's network adapters, names the device, adds a
// description and asks the server to register it. The caller gives the server and the login just tried
// (SetTarget) and runs the dialog modally; what it does is CUserMacRegRequest's, this is its window.
//
// The request runs on a worker while the window goes on painting; both buttons are disabled and the dialog
// cannot be closed until the answer is in. Then the outcome shows in the client's message box and the dialog
// closes with OK, whatever the outcome; Cancel and the caption's close button end it with Cancel and send
// nothing. Enter and Escape do not end it, and Tab does not move the focus.

#include "app/DlgBaseForZem.h"
#include "management/UserMacRegRequest.h"
#include "ui/controls/ListCtrlEx.h"

#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <string>
#include <vector>

class CDlgUserMacRegRequest : public CDlgBaseForZem, private IUserMacRegRequestView {
    Q_OBJECT
public:
    // control ids
    static constexpr int kListLabel = 1013;
    static constexpr int kAdapterList = 1019;
    static constexpr int kNameEdit = 1020;
    static constexpr int kAddressEdit = 1021;
    static constexpr int kMacEdit = 1022;
    static constexpr int kDeviceNameEdit = 1023;
    static constexpr int kDescriptionEdit = 1024;
    static constexpr int kRequestButton = 1;
    static constexpr int kCancelButton = 2;
    // The window's size: the dialog's 442 x 238 units in its 8-point font.
    static constexpr int kWidth = 663;
    static constexpr int kHeight = 387;
    static constexpr ColorRef kBackground = 0x363636;
    static constexpr ColorRef kTextColour = 0xCCCCCC;

    CDlgUserMacRegRequest();
    ~CDlgUserMacRegRequest() override;

    // The management server and the login it refused; before exec.
    void SetTarget(const std::string& address, int32_t port, const std::string& loginId, const std::string& password);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // While it runs (the tests).
    CListCtrlEx& AdapterList() { return m_list; }
    QLineEdit& NameEdit() { return m_edits[0]; }
    QLineEdit& AddressEdit() { return m_edits[1]; }
    QLineEdit& MacEdit() { return m_edits[2]; }
    QLineEdit& DeviceNameEdit() { return m_edits[3]; }
    QLineEdit& DescriptionEdit() { return m_edits[4]; }
    CIButton& RequestButton() { return m_requestButton; }
    CIButton& CancelButton() { return m_cancelButton; }
    bool IsRequesting() const { return m_requesting; }

protected:
    void DrawContent(QPainter& painter) override;
    void OnCloseRequest() override;

private:
    // IUserMacRegRequestView
    void ShowAdapters(const std::vector<NetworkAdapterInfo>& adapters) override;
    void ShowDetails(const NetworkAdapterInfo& adapter, bool deviceNameEditable) override;
    bool RunRequest(const std::function<bool()>& exchange) override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    void Close(int result) override;

    void OnButton(int id, int code);
    void OnSelectionChanged(const QItemSelection& selected);
    QRect GroupRect() const;

    CUserMacRegRequest m_request{*this};
    CFontSpec m_dialogFont;
    QLabel m_listLabel;
    CListCtrlEx m_list;
    // name, IP address, MAC address, device name, description: the labels and their edits
    QLabel m_labels[5];
    QLineEdit m_edits[5];
    CIButton m_requestButton;
    CIButton m_cancelButton;
    bool m_requesting = false;
};
