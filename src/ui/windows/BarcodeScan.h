#pragma once
// A USB barcode scanner that presents itself as a keyboard, read through evdev: the key presses of the
// scanner's own device node (named in the settings) become characters, and Return hands the collected code,
// the carriage return included, to a handler. The node is taken for this program alone, so codes never reach
// other windows as typing, whichever window has the focus.
//
// It is never enabled without a device: with no device named, or a device whose vendor and product differ
// from the filter, nothing is read (an ordinary keyboard would otherwise hand its typing, passwords
// included, to the code handler). Shift and Caps Lock are followed, so codes keep their letter case and
// shifted symbols. A device that disappears is logged once and opened again when it returns.
//
// User-interface thread.

#include "ui/windows/EvdevDevice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

class CBarcodeScan : public QObject {
public:
    using CodeHandler = std::function<void(const std::string& code)>;

    explicit CBarcodeScan(QObject* parent = nullptr);
    ~CBarcodeScan() override;

    void SetDevicePath(const std::string& path) { m_connection.SetPath(path); }
    void SetOpener(EvdevOpener opener) { m_connection.SetOpener(std::move(opener)); }
    // "VID_05E0&PID_1200" (any case): only a device with these identifiers is read; empty: the named device.
    void SetDeviceNameFilter(const std::string& filter);
    void SetCodeHandler(CodeHandler handler) { m_handler = std::move(handler); }

    // Opens and takes the device; false (nothing read) when there is none or it does not match the filter.
    bool Enable(bool enable);
    bool IsEnabled() const { return m_enabled; }

    // One evdev event of the scanner (what the device's notifier delivers).
    void ProcessEvent(const input_event& event);

    // The character of a key code, shifted or not; 0 for keys without one.
    static char KeyToChar(uint16_t code, bool shifted);

private:
    bool Attach();
    void Detach();
    void ReadDevice();
    bool MatchesFilter() const;

    CEvdevConnection m_connection{"Barcode scanner"};
    std::string m_filter;
    bool m_enabled = false;
    std::string m_buffer;
    CodeHandler m_handler;
    int m_ctrlSkip = 0;
    bool m_shift = false;
    bool m_capsLock = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_reopenTimer;
};
