#include "management/UserMacRegRequest.h"

#include "core/MultiLang.h"
#include "core/StringCipher.h"

namespace {

// The text cut after `count` UTF-8 characters.
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

}  // namespace

void CUserMacRegRequest::SetTarget(const std::string& address, int32_t port, const std::string& loginId,
                                   const std::string& password)
{
    m_address = address;
    m_port = port;
    m_loginId = loginId;
    m_password = password;
}

void CUserMacRegRequest::Init()
{
    m_adapters = CJovDataAdapter::GetNetworkAdapters();
    m_view.ShowAdapters(m_adapters);
    if (m_adapters.empty()) {
        // Nothing to pick: empty details, the device name free to type.
        m_view.ShowDetails(NetworkAdapterInfo{}, true);
        return;
    }
    SelectAdapter(0);
}

void CUserMacRegRequest::SelectAdapter(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_adapters.size()) {
        return;
    }
    const NetworkAdapterInfo& adapter = m_adapters[static_cast<size_t>(index)];
    m_ipAddress = adapter.address;
    m_macAddress = adapter.mac;
    m_deviceName = adapter.description;
    m_deviceNameEditable = adapter.description.empty();
    m_view.ShowDetails(adapter, m_deviceNameEditable);
}

void CUserMacRegRequest::SetDeviceName(const std::string& name)
{
    if (m_deviceNameEditable) {
        m_deviceName = name;
    }
}

void CUserMacRegRequest::SetDescription(const std::string& description)
{
    m_description = FirstCharacters(description, kMaxDescription);
}

MacRegistrationItem CUserMacRegRequest::BuildItem() const
{
    MacRegistrationItem item;
    item.EncType = 1;
    item.IPAddress = m_ipAddress;
    item.MACAddress = AriaEncryptString(m_macAddress, kCipherFormBase64, kCipherKeyInstallation);
    item.DeviceName = m_deviceName;
    item.Description = m_description;
    return item;
}

void CUserMacRegRequest::Request()
{
    if (m_address.empty() && m_port <= 0) {
        m_view.Close(kResultOk);
        return;
    }
    const MacRegistrationItem item = BuildItem();
    const bool requested = m_view.RunRequest([item, address = m_address, port = static_cast<uint16_t>(m_port),
                                              loginId = m_loginId, password = m_password] {
        return CJovDataAdapter::RequestMacRegistration(address, port, loginId, password, &item);
    });
    m_view.ShowMessage(m_caption, CMultiLang::GetInstance().GetText(requested ? kTextRequested : kTextNotRequested));
    m_view.Close(kResultOk);
}
