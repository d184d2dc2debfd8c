#pragma once
// What the intelligent-search pages share: their texts and look, the buyer options that shape the wizard, the
// operator's message box (which tests replace), and the background tasks that keep database and network work
// off the user-interface thread.

#include "ui/views/WizardPageBase.h"

#include <QObject>

#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class IQelMetaStorage;
class QComboBox;

namespace intelsearch {

// Language text n.
std::string Text(int number);
// Text n with each "%d"/"%s" taking the next value.
std::string TextWith(int number, const std::vector<std::string>& values);

// The buyer options: a search-reason page before the settings, an evaluation of every captured result.
bool UsesSearchReason();
bool UsesResultEvaluation();

// Tells the operator a numbered text with the product name as caption (information icon).
void ShowNotice(int textId, QWidget* owner);
// The same with a caption of the caller's.
void ShowNoticeText(const std::string& caption, const std::string& text, QWidget* owner);
// Replaces the message box (tests); none restores it.
using NoticeHook = std::function<void(const std::string& caption, const std::string& text)>;
void SetNoticeHook(NoticeHook hook);

// The analytics metadata storage of the program (none before the load made it).
IQelMetaStorage* ProgramMetaStorage();

// Asks the operator for a new name under a title; false when cancelled.
using NameAsker = std::function<bool(const std::string& title, std::string& name)>;
// The client's text input dialog.
bool AskNameWithDialog(const std::string& title, std::string& name);
// The last item of a code list ("add new") was chosen: asks for a name. Cancelled: item 0 is selected. A name
// the list holds already (any case) is selected. Otherwise the name goes in before the last item (with the
// item data given) and is selected: true.
bool AddNewNameItem(QComboBox& combo, const std::string& title, const NameAsker& asker, const QVariant& data = {});

// Whether a page takes a shortcut key: it is visible and one of the monitor windows is active (asked of the
// main controller with hub message 1040, unless the caller knows the answer).
bool ShortcutAllowed(const QWidget& page, std::optional<bool> monitorActive);

// One navigation button of a page: the text, skin bitmap 247, captions 0xCCCCCC.
WizardButtonDescriptor NavButton(int textId);
// The fonts and frame pictures every page of the wizard takes from the local settings; with a header, the
// title and description texts.
void StyleSearchPage(CWizardPageBase& page, int titleText, int descriptionText, bool header);

// Handles the pending events of this thread, waiting at most a few milliseconds for one.
void ProcessEventsBriefly();

// Runs the work on a thread of its own and keeps handling this thread's events until it is done (for a modal
// dialog that needs a database answer before it can go on): the user-interface thread never waits on it.
template <class Result>
Result WaitOffThread(const std::function<Result()>& work)
{
    std::optional<Result> result;
    std::mutex lock;
    bool done = false;
    std::thread worker([&] {
        Result value = work();
        std::lock_guard<std::mutex> guard(lock);
        result = std::move(value);
        done = true;
    });
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done) {
                break;
            }
        }
        ProcessEventsBriefly();
    }
    worker.join();
    return std::move(*result);
}
// Work that must not hold up the user-interface thread (database writes, map requests): each task runs on a
// thread of its own; its completion is queued back to the owner's thread. The object is a member of its owner:
// its destructor waits for the threads still running, and the owner's queued completions go with the owner.
class CBackgroundTasks {
public:
    explicit CBackgroundTasks(QObject* owner) : m_owner(owner) {}
    ~CBackgroundTasks();
    CBackgroundTasks(const CBackgroundTasks&) = delete;
    CBackgroundTasks& operator=(const CBackgroundTasks&) = delete;

    template <class Result>
    void Run(std::function<Result()> work, std::function<void(Result)> done)
    {
        QObject* owner = m_owner;  // outlives the thread: the owner's member destructor joins it
        Start([work = std::move(work), done = std::move(done), owner]() mutable {
            Result result = work();
            QMetaObject::invokeMethod(
                owner, [done = std::move(done), result = std::move(result)]() { done(result); },
                Qt::QueuedConnection);
        });
    }
    void Run(std::function<void()> work) { Start(std::move(work)); }
    // Tasks started and not yet finished.
    int Running() const;

private:
    void Start(std::function<void()> body);

    QObject* m_owner;
    mutable std::mutex m_lock;
    std::vector<std::thread> m_threads;
    int m_running = 0;
};

}  // namespace intelsearch
