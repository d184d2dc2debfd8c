#include "workareas/SearchSettingSource.h"

#include "panels/MetaSearchInputAdapters.h"

#include "analytics/search/QelMetaStorageManager.h"
#include "core/Log.h"
#include "management/GlobalDBInfo.h"

#include <QResizeEvent>

class CMetaSearchSettingSource::CHolder : public QWidget {
public:
    QWidget* content = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (content != nullptr) {
            content->setGeometry(rect());
        }
    }
};

CMetaSearchSettingSource::CMetaSearchSettingSource(MetaSearchInputs inputs)
    : m_holder(std::make_unique<CHolder>()),
      m_panel(std::make_unique<CQelMetaSearchSettingPanel>(std::move(inputs)))
{
    m_created = m_panel->InitPanels(m_holder.get(), CSearchSettingsPage::kPanelId);
    if (!m_created) {
        WriteLog(ZEM_LOG_SITE("CMetaSearchSettingSource::CMetaSearchSettingSource"),
                 "Failed to create the metadata search settings panel\n");
        return;
    }
    m_holder->content = m_panel.get();
    m_panel->show();
}

CMetaSearchSettingSource::~CMetaSearchSettingSource()
{
    m_panel.reset();
}

QWidget* CMetaSearchSettingSource::Widget()
{
    return m_created ? m_holder.get() : nullptr;
}

const META_SEARCH_PARM* CMetaSearchSettingSource::GetSearchParm()
{
    META_SEARCH_PARM* request = nullptr;
    if (!m_created || !m_panel->GetSearchParm(&request)) {
        return nullptr;
    }
    return request;
}

bool ProgramOffersLetterMatch()
{
    const auto* storage = dynamic_cast<const CQelMetaStorageManager*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
    return storage != nullptr && storage->HasStoredFunction();
}

std::unique_ptr<ISearchSettingSource> MakeProgramSearchSettingSource()
{
    MetaSearchInputs inputs;
    // The object and face pages take the class and face selection panels as their inputs.
    UseProgramSearchInputs(inputs);
    inputs.letterMatch = ProgramOffersLetterMatch();
    return std::make_unique<CMetaSearchSettingSource>(std::move(inputs));
}
