// The request to register this computer for a user: the dialog against the management-server fixture (the
// adapters it lists, the request it sends, the outcome it shows, the window kept responsive while it waits), and
// the whole path of the program's start-up from a login refused for an unregistered computer.

#include "AppTestSupport.h"
#include "ClientTest.h"
#include "DemoInstallation.h"
#include "QtTestEnvironment.h"
#include "app/ClientSkin.h"
#include "app/CmdLineName.h"
#include "app/DlgLogin.h"
#include "app/DlgUserMacRegRequest.h"
#include "app/StartupUi.h"
#include "app/ZemApp.h"
#include "core/FileUtil.h"
#include "core/Util.h"
#include "management/JovDataAdapter.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace apptest;

namespace macregtest {

// Adapters of the tests' own: one with a description, one without, one without an address.
std::vector<NetworkAdapterInfo> TestAdapters()
{
    return {{"eth0", "192.168.7.2", "02-00-00-00-00-01", "e1000e"},
            {"eth1", "10.1.2.3", "0A-1B-2C-3D-4E-5F", ""},
            {"enp3s0", "", "3C-7C-3F-00-11-22", "r8169"}};
}

// The request body the server must get for these values.
std::string ExpectedBody(const std::string& user, const std::string& ip, const std::string& macCipher,
                         const std::string& device, const std::string& description)
{
    return "<MacRegistration>\r\n\t<User>" + user + "</User>\r\n\t<MacRegistrationItem>\r\n\t\t<EncType>1</EncType>"
           "\r\n\t\t<IPAddress>" + ip + "</IPAddress>\r\n\t\t<MACAddress>" + macCipher +
           "</MACAddress>\r\n\t\t<DeviceName>" + device + "</DeviceName>\r\n\t\t<Description>" + description +
           "</Description>\r\n\t</MacRegistrationItem>\r\n</MacRegistration>";
}

// The rows of the dialog's adapter list, as the adapters' four texts.
std::vector<std::vector<std::string>> ListedRows(CDlgUserMacRegRequest& dialog)
{
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < dialog.AdapterList().GetItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < 4; ++column) {
            cells.push_back(dialog.AdapterList().GetItemText(row, column));
        }
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::vector<std::string>> RowsOf(const std::vector<NetworkAdapterInfo>& adapters)
{
    std::vector<std::vector<std::string>> rows;
    for (const NetworkAdapterInfo& adapter : adapters) {
        rows.push_back({adapter.name, adapter.address, adapter.mac, adapter.description});
    }
    return rows;
}

void Click(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
}

// The operator clicks the row.
void ClickRow(CListCtrlEx& list, int row)
{
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

// Runs the action every few milliseconds while the object lives, in whatever event loop runs.
class Poll {
public:
    Poll(int milliseconds, std::function<void()> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(action));
        m_timer.start(milliseconds);
    }

private:
    QTimer m_timer;
};

// Acts on each modal window once, the moment it is the one in front: the start-up opens them one after the
// other, each inside the loop of the one before.
class ModalAnswers : public Poll {
public:
    explicit ModalAnswers(std::function<void(QWidget*)> answer)
        : Poll(20, [answer] {
              QWidget* front = QApplication::activeModalWidget();
              if (front != nullptr && front->isVisible() && !front->property("answered").toBool()) {
                  front->setProperty("answered", true);
                  answer(front);
              }
          })
    {
    }
};

// The message boxes' texts and captions, and the button each is answered with.
struct BoxLog {
    std::vector<std::vector<std::string>> texts;
    std::vector<std::string> titles;
    int yesNoAnswer = CDlgMessageBox::kYes;

    void Answer(CDlgMessageBox& box)
    {
        texts.push_back(box.Lines());
        titles.push_back(box.windowTitle().toStdString());
        Click(box.Button(box.GetStyle() == 4 ? yesNoAnswer : CDlgMessageBox::kOk));
    }
};

}  // namespace macregtest

using namespace macregtest;

class MacRegistrationTest : public ClientTest {
protected:
    void StartServer(const std::string& scenario = "{}")
    {
        ASSERT_TRUE(m_server.Start(Dir() + "/mgmt", scenario, 0));
    }
    // A dialog aimed at the fixture with the demo's operator.
    void Aim(CDlgUserMacRegRequest& dialog, int port)
    {
        dialog.SetTarget("127.0.0.1", port, "operator", "operator-pass");
    }
    std::vector<Json::Value> Registrations() const { return m_server.Requests("/auth/macreg.cgi"); }

    mgmttest::MgmtServer m_server;
};

TEST_F(MacRegistrationTest, ListsTheAdaptersAndSendsTheChosenOne)
{
    CJovDataAdapter::SetAdapterSource(TestAdapters);
    StartServer();
    CDlgUserMacRegRequest dialog;
    Aim(dialog, m_server.Port());
    BoxLog boxes;
    const ModalAnswers answers([&](QWidget* front) {
        if (auto* box = dynamic_cast<CDlgMessageBox*>(front)) {
            boxes.Answer(*box);
        }
    });
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(ListedRows(dialog), RowsOf(TestAdapters()));
        // The first adapter's details; its description is the device name, which may then not be edited.
        EXPECT_EQ(dialog.NameEdit().text(), "eth0");
        EXPECT_EQ(dialog.AddressEdit().text(), "192.168.7.2");
        EXPECT_EQ(dialog.MacEdit().text(), "02-00-00-00-00-01");
        EXPECT_EQ(dialog.DeviceNameEdit().text(), "e1000e");
        EXPECT_FALSE(dialog.NameEdit().isEnabled());
        EXPECT_FALSE(dialog.AddressEdit().isEnabled());
        EXPECT_FALSE(dialog.MacEdit().isEnabled());
        EXPECT_FALSE(dialog.DeviceNameEdit().isEnabled());
        EXPECT_TRUE(dialog.DescriptionEdit().isEnabled());

        // An adapter without a description leaves the device name empty and free.
        ClickRow(dialog.AdapterList(), 1);
        EXPECT_EQ(dialog.AddressEdit().text(), "10.1.2.3");
        EXPECT_EQ(dialog.DeviceNameEdit().text(), "");
        EXPECT_TRUE(dialog.DeviceNameEdit().isEnabled());
        QTest::keyClicks(&dialog.DeviceNameEdit(), "front desk");
        // The description takes 128 characters at the most.
        dialog.DescriptionEdit().setFocus();
        QTest::keyClicks(&dialog.DescriptionEdit(), QString(140, QChar('d')));
        EXPECT_EQ(dialog.DescriptionEdit().text(), QString(128, QChar('d')));
        // Enter and Escape neither request nor close; Tab moves no focus.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab}) {
            QTest::keyClick(&dialog.DescriptionEdit(), key);
            uitest::Flush();
            EXPECT_TRUE(dialog.isVisible()) << key;
            EXPECT_TRUE(dialog.DescriptionEdit().hasFocus()) << key;
        }
        // A click below the rows changes nothing.
        QTest::mouseClick(dialog.AdapterList().viewport(), Qt::LeftButton, {},
                          QPoint(5, dialog.AdapterList().viewport()->height() - 3));
        EXPECT_EQ(dialog.AddressEdit().text(), "10.1.2.3");
        EXPECT_EQ(dialog.DeviceNameEdit().text(), "front desk");
        EXPECT_TRUE(Registrations().empty());
        Click(&dialog.RequestButton());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(boxes.texts, std::vector<std::vector<std::string>>{{LangText(503)}});
    const std::vector<Json::Value> sent = m_server.Answered("/auth/macreg.cgi");
    ASSERT_EQ(sent.size(), 1u);
    const std::string macCipher = mgmttest::OracleCipher("0A-1B-2C-3D-4E-5F", Dir()).value_or("?");
    EXPECT_EQ(sent[0]["method"].asString(), "POST");
    EXPECT_EQ(sent[0]["path"].asString(), "/auth/macreg.cgi?");
    EXPECT_EQ(sent[0]["body"].asString(),
              ExpectedBody("operator", "10.1.2.3", macCipher, "front desk", std::string(128, 'd')) + "\r\n\r\n");
    EXPECT_EQ(sent[0]["macreg"]["MACAddress"].asString(), macCipher);
}

TEST_F(MacRegistrationTest, ShowsTheOutcomeAndClosesWithoutHoldingTheWindow)
{
    CJovDataAdapter::SetAdapterSource(TestAdapters);
    // The request's own time-out, not the longer one the login tests keep.
    JovTimeouts timeouts;
    timeouts.loginS = 3;
    CJovDataAdapter::SetTimeouts(timeouts);
    const int closedPort = zemtest::FreeTcpPort();
    const struct {
        const char* name;
        std::string scenario;  // none: nothing listens
        int text;
        bool waits;  // the server keeps the request waiting
    } cases[] = {
        {"taken", "{}", 503, false},
        {"refused", R"({"macreg_status": 403})", 502, false},
        {"no answer", R"({"hostile": {"mode": "silent", "paths": ["/auth/macreg.cgi"]}})", 502, true},
        {"no server", "", 502, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mgmttest::MgmtServer server;
        if (!c.scenario.empty()) {
            ASSERT_TRUE(server.Start(Dir() + "/mgmt-" + std::to_string(&c - cases), c.scenario, 0));
        }
        const int port = c.scenario.empty() ? closedPort : server.Port();
        CDlgUserMacRegRequest dialog;
        Aim(dialog, port);
        BoxLog boxes;
        const ModalAnswers answers([&](QWidget* front) {
            if (auto* box = dynamic_cast<CDlgMessageBox*>(front)) {
                boxes.Answer(*box);
            }
        });
        // While the request waits for the server, the buttons are off and nothing closes the dialog.
        bool sawWaiting = false;
        const Poll watch(10, [&] {
            if (!dialog.IsRequesting() || sawWaiting) {
                return;
            }
            sawWaiting = true;
            EXPECT_FALSE(dialog.RequestButton().IsButtonEnabled());
            EXPECT_FALSE(dialog.CancelButton().IsButtonEnabled());
            QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
            Click(dialog.TitleBar().CloseButton());
            uitest::Flush();
            EXPECT_TRUE(dialog.isVisible());
        });
        CHeartbeat heartbeat;
        const int result = RunModal(dialog, [&] { Click(&dialog.RequestButton()); });
        EXPECT_EQ(result, QDialog::Accepted);
        if (c.waits) {
            EXPECT_TRUE(sawWaiting);
        }
        EXPECT_EQ(boxes.texts, std::vector<std::vector<std::string>>{{LangText(c.text)}});
        // A request on the window's thread would have held it for the whole time-out.
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
        if (c.scenario.empty()) {
            EXPECT_FALSE(mgmttest::LogLinesWith("[127.0.0.1:" + std::to_string(closedPort) +
                                                "] Error raised when request message.")
                             .empty());
        } else {
            EXPECT_EQ(server.Answered("/auth/macreg.cgi").size(), 1u);
        }
    }
}

TEST_F(MacRegistrationTest, CancelOrNoServerSendsNothing)
{
    StartServer();
    const struct {
        const char* name;
        std::function<void(CDlgUserMacRegRequest&)> act;
        int result;
    } cases[] = {
        {"cancel button", [](CDlgUserMacRegRequest& d) { Click(&d.CancelButton()); }, QDialog::Rejected},
        {"caption close", [](CDlgUserMacRegRequest& d) { Click(d.TitleBar().CloseButton()); }, QDialog::Rejected},
        {"alt+f4", [](CDlgUserMacRegRequest& d) { QTest::keyClick(&d, Qt::Key_F4, Qt::AltModifier); },
         QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgUserMacRegRequest dialog;
        Aim(dialog, m_server.Port());
        EXPECT_EQ(RunModal(dialog, [&] { c.act(dialog); }), c.result);
    }

    // Without a server the request closes at once, showing nothing; without adapters the list and the details
    // are empty and the device name is free.
    CJovDataAdapter::SetAdapterSource([] { return std::vector<NetworkAdapterInfo>(); });
    CDlgUserMacRegRequest dialog;
    dialog.SetTarget("", 0, "operator", "operator-pass");
    bool boxShown = false;
    const ModalAnswers answers([&](QWidget* front) {
        if (auto* box = dynamic_cast<CDlgMessageBox*>(front)) {
            boxShown = true;
            box->OnOK();
        }
    });
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(dialog.AdapterList().GetItemCount(), 0);
        EXPECT_EQ(dialog.MacEdit().text(), "");
        EXPECT_TRUE(dialog.DeviceNameEdit().isEnabled());
        Click(&dialog.RequestButton());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(boxShown);
    EXPECT_TRUE(Registrations().empty());
}

TEST_F(MacRegistrationTest, ListsThisComputersAdapters)
{
    // What the program lists on this machine, read here as the dialog reads it.
    CJovDataAdapter::SetAdapterSource(nullptr);
    const std::vector<NetworkAdapterInfo> adapters = CUtil::GetMacAddressList();
    CDlgUserMacRegRequest dialog;
    dialog.SetTarget("127.0.0.1", zemtest::FreeTcpPort(), "operator", "operator-pass");
    RunModal(dialog, [&] {
        EXPECT_EQ(ListedRows(dialog), RowsOf(adapters));
        if (!adapters.empty()) {
            EXPECT_EQ(dialog.MacEdit().text().toStdString(), adapters[0].mac);
        }
        SaveShot(dialog, "macreg_this_computer");
        dialog.OnCancel();
    });
}

// The program's own start-up, as apps/zem builds it, against a server that refuses the login from this computer.
TEST_F(MacRegistrationTest, StartUpOffersTheRegistrationOfAnUnregisteredComputer)
{
    StartServer(R"({"hash_support": true, "databases": [], "users": [{"id": "op", "password": "x", "hashed": true,
                    "mac_items": ["not this computer"]}]})");
    ASSERT_TRUE(WriteSettings(Dir(), m_server.Port(), zemtest::FreeTcpPort()));
    // The program's own texts.
    const std::string language = zemtest::ReadFile(std::string(ZEM_LANGUAGE_DIR) + "/ZEM_ENG.txt");
    ASSERT_TRUE(WriteDataToFile(Dir() + "/Language/ZEM_ENG.txt", language.data(), language.size()));

    enum class Answer { Request, Cancel, No };
    const struct {
        const char* name;
        Answer answer;
    } cases[] = {{"request", Answer::Request}, {"cancel", Answer::Cancel}, {"no", Answer::No}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_server.Answered("/auth/macreg.cgi").size();
        CCmdLineName commandLine;
        commandLine.ParseParam("loginid=op", true, false);
        commandLine.ParseParam("password=x", true, true);
        auto app = std::make_unique<CZemApp>(commandLine, MakeStartupUi());
        BoxLog boxes;
        boxes.yesNoAnswer = c.answer == Answer::No ? CDlgMessageBox::kNo : CDlgMessageBox::kYes;
        std::vector<std::string> windows;
        std::vector<std::vector<std::string>> listed;
        // The program's texts of the question and the outcome, as the start-up loaded them.
        std::vector<std::string> question;
        std::string requested;
        std::string product;
        const ModalAnswers answers([&](QWidget* front) {
            if (auto* box = dynamic_cast<CDlgMessageBox*>(front)) {
                windows.push_back("message");
                question = CDlgMessageBox::SplitLines(LangText(490));
                requested = LangText(503);
                product = GetProductName();
                boxes.Answer(*box);
            } else if (auto* dialog = dynamic_cast<CDlgUserMacRegRequest*>(front)) {
                windows.push_back("registration");
                listed = ListedRows(*dialog);
                ClickRow(dialog->AdapterList(), 1);
                QTest::keyClicks(&dialog->DescriptionEdit(), "2nd floor");
                Click(c.answer == Answer::Request ? &dialog->RequestButton() : &dialog->CancelButton());
            } else if (auto* login = dynamic_cast<CDlgLogin*>(front)) {
                // After the refusal the login dialog comes back: the operator gives up.
                windows.push_back("login");
                login->OnCancel();
            }
        });
        EXPECT_FALSE(app->StartUp());
        app->EndRun();
        app->ExitInstance();
        app.reset();

        const std::vector<Json::Value> sent = m_server.Answered("/auth/macreg.cgi");
        ASSERT_FALSE(question.empty());
        switch (c.answer) {
        case Answer::Request: {
            ASSERT_FALSE(requested.empty());
            EXPECT_EQ(windows, (std::vector<std::string>{"message", "registration", "message", "login"}));
            EXPECT_EQ(boxes.texts, (std::vector<std::vector<std::string>>{question, {requested}}));
            // The outcome is captioned with the program's name, as the question was.
            ASSERT_FALSE(product.empty());
            EXPECT_EQ(boxes.titles, (std::vector<std::string>{product, product}));
            EXPECT_EQ(listed, RowsOf(CJovDataAdapter::GetNetworkAdapters()));
            ASSERT_EQ(sent.size(), before + 1);
            // The login the server refused, with the password it took (the digest of the one typed).
            const std::string macCipher = mgmttest::OracleCipher(AdapterMacs()[1], Dir()).value_or("?");
            EXPECT_EQ(sent.back()["body"].asString(),
                      ExpectedBody("op", "192.168.7.3", macCipher, "test adapter", "2nd floor") + "\r\n\r\n");
            break;
        }
        case Answer::Cancel:
            EXPECT_EQ(windows, (std::vector<std::string>{"message", "registration", "login"}));
            EXPECT_EQ(boxes.texts, std::vector<std::vector<std::string>>{question});
            EXPECT_EQ(sent.size(), before);
            break;
        case Answer::No:
            EXPECT_EQ(windows, (std::vector<std::string>{"message", "login"}));
            EXPECT_EQ(boxes.texts, std::vector<std::vector<std::string>>{question});
            EXPECT_EQ(sent.size(), before);
            break;
        }
    }
}
