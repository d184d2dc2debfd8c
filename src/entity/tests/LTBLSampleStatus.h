#pragma once
#include "entity/LogicalStatusEntity.h"
#include "entity/tests/LTBLSampleStatusBase.h"

#include <string_view>

// A sample status row with a run-time member that copies carry along.
class CLTBLSampleStatus : public CLTBLSampleStatusBase, public ILogicalStatusEntity {
public:
    IEntityInterface* GetInterface(std::string_view name) override
    {
        if (name == ILogicalStatusEntity::kInterfaceName) {
            return static_cast<ILogicalStatusEntity*>(this);
        }
        return nullptr;
    }
    int32_t GetLogicalID() const override { return GetDeviceID(); }
    void SetLogicalID(int32_t id) override { SetDeviceID(id); }

    bool CopyColumnValues(CDBEntity& target) const override
    {
        if (!CLTBLSampleStatusBase::CopyColumnValues(target)) {
            return false;
        }
        if (auto* status = dynamic_cast<CLTBLSampleStatus*>(&target)) {
            status->m_lastStatusTime = m_lastStatusTime;
        }
        return true;
    }

    int64_t GetLastStatusTime() const { return m_lastStatusTime; }
    void SetLastStatusTime(int64_t time) { m_lastStatusTime = time; }

private:
    int64_t m_lastStatusTime = 0;
};
