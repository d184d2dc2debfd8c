#pragma once
// The dialogs as the program opens them: the program's own store reading a test's database, and a modal dialog
// worked on once it is up.

#include "management/DBStore.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// The program's own store reads the database while the object lives (what it cached before is read again).
struct ProgramStoreOver {
    explicit ProgramStoreOver(IDataStore& database)
    {
        Store().Clear();
        Store().SetDataService(database.GetDataService());
    }
    ~ProgramStoreOver()
    {
        Store().SetDataService(nullptr);
        Store().Clear();
    }
    ProgramStoreOver(const ProgramStoreOver&) = delete;
    ProgramStoreOver& operator=(const ProgramStoreOver&) = delete;
    static CClientDataStore& Store() { return CDBStore::GetInstance().GetClientDataStore(); }
};

// Runs `open`, which runs a modal dialog of the type; `operate` works on the dialog once it is up and must end
// it. False when no such dialog came up.
template <class Dialog>
bool OperateModal(const std::function<void()>& open, const std::function<void(Dialog&)>& operate)
{
    bool operated = false;
    std::function<void()> look = [&] {
        if (auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget())) {
            operated = true;
            operate(*dialog);
        } else {
            QTimer::singleShot(10, look);
        }
    };
    QTimer::singleShot(0, look);
    open();
    return operated;
}
