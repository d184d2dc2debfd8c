#include "ui/windows/BarcodeScan.h"

#include "core/Log.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>

namespace barcode_scan_detail {

struct KeyChars {
    uint16_t code;
    char normal;
    char shifted;
};

// A US layout: what a scanner in its default keyboard mode types.
constexpr KeyChars kKeyChars[] = {
    {KEY_1, '1', '!'}, {KEY_2, '2', '@'}, {KEY_3, '3', '#'}, {KEY_4, '4', '$'}, {KEY_5, '5', '%'},
    {KEY_6, '6', '^'}, {KEY_7, '7', '&'}, {KEY_8, '8', '*'}, {KEY_9, '9', '('}, {KEY_0, '0', ')'},
    {KEY_MINUS, '-', '_'}, {KEY_EQUAL, '=', '+'}, {KEY_TAB, '\t', '\t'}, {KEY_LEFTBRACE, '[', '{'},
    {KEY_RIGHTBRACE, ']', '}'}, {KEY_ENTER, '\r', '\r'}, {KEY_SEMICOLON, ';', ':'}, {KEY_APOSTROPHE, '\'', '"'},
    {KEY_GRAVE, '`', '~'}, {KEY_BACKSLASH, '\\', '|'}, {KEY_COMMA, ',', '<'}, {KEY_DOT, '.', '>'},
    {KEY_SLASH, '/', '?'}, {KEY_SPACE, ' ', ' '}, {KEY_KP0, '0', '0'}, {KEY_KP1, '1', '1'}, {KEY_KP2, '2', '2'},
    {KEY_KP3, '3', '3'}, {KEY_KP4, '4', '4'}, {KEY_KP5, '5', '5'}, {KEY_KP6, '6', '6'}, {KEY_KP7, '7', '7'},
    {KEY_KP8, '8', '8'}, {KEY_KP9, '9', '9'}, {KEY_KPMINUS, '-', '-'}, {KEY_KPPLUS, '+', '+'},
    {KEY_KPDOT, '.', '.'}, {KEY_KPASTERISK, '*', '*'}, {KEY_KPSLASH, '/', '/'}, {KEY_KPENTER, '\r', '\r'},
    {KEY_Q, 'q', 'Q'}, {KEY_W, 'w', 'W'}, {KEY_E, 'e', 'E'}, {KEY_R, 'r', 'R'}, {KEY_T, 't', 'T'},
    {KEY_Y, 'y', 'Y'}, {KEY_U, 'u', 'U'}, {KEY_I, 'i', 'I'}, {KEY_O, 'o', 'O'}, {KEY_P, 'p', 'P'},
    {KEY_A, 'a', 'A'}, {KEY_S, 's', 'S'}, {KEY_D, 'd', 'D'}, {KEY_F, 'f', 'F'}, {KEY_G, 'g', 'G'},
    {KEY_H, 'h', 'H'}, {KEY_J, 'j', 'J'}, {KEY_K, 'k', 'K'}, {KEY_L, 'l', 'L'}, {KEY_Z, 'z', 'Z'},
    {KEY_X, 'x', 'X'}, {KEY_C, 'c', 'C'}, {KEY_V, 'v', 'V'}, {KEY_B, 'b', 'B'}, {KEY_N, 'n', 'N'},
    {KEY_M, 'm', 'M'},
};

bool IsFunctionKey(uint16_t code)
{
    return (code >= KEY_F1 && code <= KEY_F10) || code == KEY_F11 || code == KEY_F12 ||
           (code >= KEY_F13 && code <= KEY_F24);
}

}  // namespace barcode_scan_detail

CBarcodeScan::CBarcodeScan(QObject* parent) : QObject(parent)
{
}

CBarcodeScan::~CBarcodeScan()
{
    Detach();
}

char CBarcodeScan::KeyToChar(uint16_t code, bool shifted)
{
    for (const auto& entry : barcode_scan_detail::kKeyChars) {
        if (entry.code == code) {
            return shifted ? entry.shifted : entry.normal;
        }
    }
    return 0;
}

void CBarcodeScan::SetDeviceNameFilter(const std::string& filter)
{
    m_filter = filter;
    std::transform(m_filter.begin(), m_filter.end(), m_filter.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

bool CBarcodeScan::MatchesFilter() const
{
    if (m_filter.empty()) {
        return true;
    }
    static const std::regex pattern("VID_([A-Fa-f0-9]+)&PID_([A-Fa-f0-9]+)");
    std::smatch match;
    if (!std::regex_search(m_filter, match, pattern)) {
        return false;
    }
    const IEvdevDevice* device = m_connection.Device();
    return device != nullptr && std::strtoul(match[1].str().c_str(), nullptr, 16) == device->VendorId() &&
           std::strtoul(match[2].str().c_str(), nullptr, 16) == device->ProductId();
}

bool CBarcodeScan::Enable(bool enable)
{
    if (!enable) {
        Detach();
        m_enabled = false;
        return true;
    }
    if (m_enabled) {
        return true;
    }
    m_connection.SetGrab(true);
    if (!m_connection.Open()) {
        return false;
    }
    if (!MatchesFilter()) {
        WriteLog(ZEM_LOG_SITE("CBarcodeScan::Enable"), "ERROR - '%s' is not the scanner '%s'; nothing is read.\r\n",
                 m_connection.GetPath().c_str(), m_filter.c_str());
        m_connection.Close();
        return false;
    }
    m_enabled = Attach();
    return m_enabled;
}

bool CBarcodeScan::Attach()
{
    m_buffer.clear();
    m_ctrlSkip = 0;
    m_shift = false;
    m_capsLock = false;
    const int fd = m_connection.Device() != nullptr ? m_connection.Device()->Fd() : -1;
    if (fd < 0) {
        m_connection.Close();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ReadDevice(); });
    return true;
}

void CBarcodeScan::Detach()
{
    m_reopenTimer.reset();
    m_notifier.reset();
    m_connection.Close();
}

void CBarcodeScan::ReadDevice()
{
    std::vector<input_event> events;
    if (!m_connection.Read(events)) {
        for (const auto& event : events) {
            ProcessEvent(event);
        }
        // Gone: wait for it to return.
        m_notifier.reset();
        m_reopenTimer = std::make_unique<QTimer>();
        connect(m_reopenTimer.get(), &QTimer::timeout, this, [this] {
            if (m_connection.TryReopen() && MatchesFilter()) {
                m_reopenTimer.release()->deleteLater();
                Attach();
            }
        });
        m_reopenTimer->start(1000);
        return;
    }
    for (const auto& event : events) {
        ProcessEvent(event);
    }
}

void CBarcodeScan::ProcessEvent(const input_event& event)
{
    if (!m_enabled || event.type != EV_KEY) {
        return;
    }
    const uint16_t code = event.code;
    if (code == KEY_LEFTSHIFT || code == KEY_RIGHTSHIFT) {
        m_shift = event.value != 0;
        return;
    }
    if (event.value != 1) {
        return;  // releases and repeats
    }
    if (code == KEY_CAPSLOCK) {
        m_capsLock = !m_capsLock;
        return;
    }
    if (barcode_scan_detail::IsFunctionKey(code)) {
        return;
    }
    if (code == KEY_LEFTCTRL || code == KEY_RIGHTCTRL) {
        m_ctrlSkip = 1;
        return;
    }
    if (m_ctrlSkip > 0) {
        --m_ctrlSkip;
        return;
    }
    const bool letter = std::isalpha(static_cast<unsigned char>(KeyToChar(code, false))) != 0;
    const char c = KeyToChar(code, letter ? (m_shift != m_capsLock) : m_shift);
    if (c == 0) {
        return;  // a key without a character would put a zero byte into the code
    }
    m_buffer += c;
    if (c == '\r') {
        const std::string code_text = std::move(m_buffer);
        m_buffer.clear();
        if (m_handler) {
            m_handler(code_text);
        }
    }
}
