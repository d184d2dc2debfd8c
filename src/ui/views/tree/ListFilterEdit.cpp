#include "ui/views/tree/ListFilterEdit.h"

#include "core/TextUtil.h"
#include "ui/controls/ListCtrlEx.h"

#include <QKeyEvent>

#include <chrono>

CListFilterEdit::CListFilterEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { Filter(); });
}

CListFilterEdit::~CListFilterEdit()
{
    StopSearchThread();
}

void CListFilterEdit::SetList(CListCtrlEx* list, int column)
{
    m_list = list;
    m_column = column;
}

void CListFilterEdit::SetRows(std::vector<Row> rows)
{
    std::lock_guard<std::mutex> guard(m_rowLock);
    m_rows = std::move(rows);
}

std::vector<CListFilterEdit::Row> CListFilterEdit::GetRows() const
{
    std::lock_guard<std::mutex> guard(m_rowLock);
    return m_rows;
}

void CListFilterEdit::Filter()
{
    if (m_list == nullptr) {
        return;
    }
    ++m_filtersRun;
    const std::string text = LowerText(this->text().toStdString());
    m_list->RemoveAllItems();
    int written = 0;
    for (const Row& row : GetRows()) {
        if (!text.empty()) {
            const size_t column = static_cast<size_t>(m_column);
            if (column >= row.size() || LowerText(row[column]).find(text) == std::string::npos) {
                continue;
            }
        }
        for (size_t cell = 0; cell < row.size(); ++cell) {
            m_list->SetCellText(written, static_cast<int>(cell), row[cell]);
        }
        ++written;
    }
}

void CListFilterEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Filter();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CListFilterEdit::StartSearchThread()
{
    if (!m_searchThread.IsRunning()) {
        m_searchThread.Start("CListFilterEdit::CSearchThread");
    }
}

void CListFilterEdit::StopSearchThread()
{
    m_searchThread.Stop();
    m_searchThread.Wait(2);
}

CListFilterEdit::CSearchThread::~CSearchThread()
{
    Stop();
    Wait(2);
}

bool CListFilterEdit::CSearchThread::DoJob()
{
    if (m_idle.exchange(true)) {
        SleepUnlessStopped(std::chrono::milliseconds(50));
        return !IsStopRequested();
    }
    // A queued call, not a sent message: the thread never blocks on the user-interface thread, so stopping it
    // never waits on a filter.
    m_back.Post([edit = m_edit] { edit->Filter(); });
    return !IsStopRequested();
}
