#pragma once
// SIGTERM and SIGINT end the client as closing it does: the signal only marks the request (a handler may do
// nothing more), and the user-interface thread hears of it through its event loop and runs the callback there.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the callback runs on the thread that made the object, once per request.
    explicit CTerminationSignals(std::function<void()> onRequest, QObject* parent = nullptr);
    // Gives the signals back their former handlers.
    ~CTerminationSignals() override;

    // Whether a request came (also before the event loop could hear of it).
    static bool IsRequested();

private:
    void OnReadable();

    std::function<void()> m_onRequest;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
