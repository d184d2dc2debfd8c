#pragma once
// An edit that filters a report list by what is typed: it keeps the list's full set of rows and, on every change
// of its text (and on Enter), refills the list with the rows whose cell in one column contains the text, case
// folded. A companion thread can ask for a new filter from outside the user-interface thread; the filter itself
// always runs on the user-interface thread.

#include <QLineEdit>
#include <QPointer>

#include "core/Thread.h"
#include "ui/windows/UiThreadRunner.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CListCtrlEx;

class CListFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    using Row = std::vector<std::string>;

    explicit CListFilterEdit(QWidget* parent = nullptr);
    ~CListFilterEdit() override;

    void SetList(CListCtrlEx* list, int column);
    // The full set of rows, in display order; every row needs a cell in the filter column.
    void SetRows(std::vector<Row> rows);
    std::vector<Row> GetRows() const;
    void Filter();

    // The companion thread: polls every 50 ms and, when asked (RequestFilter, any thread), has the edit filter
    // on its own thread. It never waits for the user-interface thread.
    class CSearchThread : public CThread {
    public:
        CSearchThread(CListFilterEdit& edit, COffUiWork::CWayBack back) : m_edit(&edit), m_back(std::move(back)) {}
        ~CSearchThread() override;
        void RequestFilter() { m_idle.store(false); }

    protected:
        bool DoJob() override;

    private:
        CListFilterEdit* m_edit;
        const COffUiWork::CWayBack m_back;  // the edit's: a call reaches it while it is there
        std::atomic<bool> m_idle{true};     // set: nothing to do
    };
    void StartSearchThread();
    void StopSearchThread();
    void RequestFilter() { m_searchThread.RequestFilter(); }
    int FiltersRun() const { return m_filtersRun; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<CListCtrlEx> m_list;
    int m_column = 0;
    mutable std::mutex m_rowLock;
    std::vector<Row> m_rows;
    COffUiWork m_back;
    CSearchThread m_searchThread{*this, m_back.WayBack()};
    int m_filtersRun = 0;
};
