#pragma once
// What the start-up and the shut-down call of services that other parts of the client provide: the interop
// server, the completed-event publisher, the integrated-platform sender with its incident interface, the automatic
// broadcast devices and the global shortcut keys. Each part fills its entries when it is built in; an empty entry
// is a service this build does not have, and the step that would call it is skipped (a start counts as done).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CTBLCamera;

struct ZemAppHooks {
    // The interop server on the port; false when it could not start (start-up then ends).
    std::function<bool(int32_t port)> startInteropServer;
    std::function<void()> stopInteropServer;
    // The completed-event publisher, started with this client's own address once the monitors show, and its
    // threads stopped (its connection checker is waited for up to 2 s).
    std::function<void(const std::string& ownAddress)> startCompletedEventPublisher;
    std::function<void()> stopCompletedEventPublisher;
    // The incident interface's platform: address, port, access certificate number.
    std::function<void(const std::string& address, int32_t port, const std::string& certificate)> setIncidentDefaults;
    // Starts the integrated-platform sender with a copy of the platform's row.
    std::function<void(const CTBLCamera& platform)> startIntegratedPlatformSender;
    std::function<void()> stopIntegratedPlatformSender;
    // One "IP Emergency Bell" row for the automatic-broadcast manager, and its incident broadcast API switch.
    std::function<void(const std::shared_ptr<CTBLCamera>& device)> addBroadcastDevice;
    std::function<void(bool use)> setBroadcastApi;
    // The global shortcut keys and their list (ShortcutList.xml of the Setting folder).
    std::function<bool(const std::string& settingFolder)> installKeyboardHook;
    std::function<void()> removeKeyboardHook;
};

// The hooks of the process, filled before start-up.
ZemAppHooks& GetZemAppHooks();
