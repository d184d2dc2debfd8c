#pragma once
// The login dialog: the operator's login id and password for the management server and, when the caller
// asks for them, the server's address and port. The caller fills the fields, runs the dialog modally
// (exec) and reads the fields back after OK; the dialog validates nothing, contacts nobody and stores
// nothing. It is not one of the client's hub dialogs: it sends no hub messages.
//
// Keys: Tab always moves forward through the fields (a locked id field is skipped), Enter confirms with
// whatever the fields hold, Escape cancels. While Caps Lock is on a warning line shows under the fields and
// the dialog grows by its height.

#include "ui/controls/DlgBase.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/EditEx.h"

#include <QLabel>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDlgLogin : public CDlgBase {
    Q_OBJECT
public:
    // control ids
    static constexpr int kOkButton = 2000;
    static constexpr int kCancelButton = 2001;
    // rows and their fields, in client pixels
    static constexpr int kFieldLeft = 120;
    static constexpr int kFieldRight = 270;
    static constexpr int kRowStep = 30;
    static constexpr int kCapsLockRowHeight = 16;
    static constexpr int kClientWidth = 282;
    static constexpr const char* kDefaultAddress = "127.0.0.1";

    CDlgLogin();
    ~CDlgLogin() override;

    // Before exec.
    void SetLoginId(const std::string& id) { m_loginId = id; }
    void SetPassword(const std::string& password) { m_password = password; }
    void SetServerAddress(const std::string& address) { m_serverAddress = address; }
    void SetServerPort(int32_t port) { m_serverPort = port; }
    // The re-login after an automatic log-off locks the id: only the password can be entered.
    void SetLoginIdLocked(bool locked) { m_loginIdLocked = locked; }
    void SetAddressShown(bool shown) { m_addressShown = shown; }
    void SetPortShown(bool shown) { m_portShown = shown; }

    // After exec returned Accepted.
    const std::string& GetLoginId() const { return m_loginId; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetServerAddress() const { return m_serverAddress; }
    int32_t GetServerPort() const { return m_serverPort; }

    // While it runs (the caller's tests).
    bool IsCapsLockWarningShown() const { return m_capsLockWarning; }
    CEditEx& IdField() { return m_idField; }
    CEditEx& PasswordField() { return m_passwordField; }
    CEditEx& AddressField() { return m_addressField; }
    CEditEx& PortField() { return m_portField; }
    CIButton& OkButton() { return m_okButton; }
    CIButton& CancelButton() { return m_cancelButton; }
    QWidget* CapsLockPicture() const { return m_capsLockPicture.get(); }
    QLabel& CapsLockLabel() { return m_capsLockLabel; }

    bool OnInitDialog() override;
    // OK: the fields are read back (the port as its leading decimal digits, 0 for none).
    void OnOK() override;

    // Shows or hides the warning when the state differs from the one shown: the dialog grows (or shrinks)
    // by the warning's row and the buttons move with it.
    void ShowCapsLockWarning(bool on);
    // From the keyboard's current Caps Lock state; no warning where the state cannot be read.
    void UpdateCapsLockWarning();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void CreateRow(QLabel& label, CEditEx& field, int textId, const std::string& text, int y, bool password);
    void OnButton(int id, int code);

    std::string m_loginId;
    std::string m_password;
    std::string m_serverAddress;
    int32_t m_serverPort = 0;
    bool m_loginIdLocked = false;
    bool m_addressShown = false;
    bool m_portShown = false;

    CFontSpec m_fieldLabelFont;
    CFontSpec m_editFont;
    // White, framed by their own outline, without a hint.
    CEditEx m_idField;
    CEditEx m_passwordField;
    CEditEx m_addressField;
    CEditEx m_portField;
    QLabel m_idLabel;
    QLabel m_passwordLabel;
    QLabel m_addressLabel;
    QLabel m_portLabel;
    std::unique_ptr<QWidget> m_capsLockPicture;
    QLabel m_capsLockLabel;
    CIButton m_okButton;
    CIButton m_cancelButton;
    bool m_capsLockWarning = false;
    // Tab visits id, password, address and port; rows that were not made have no entry.
    std::vector<QWidget*> m_tabFields;
};
