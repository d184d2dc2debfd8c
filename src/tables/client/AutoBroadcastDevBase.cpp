#include "tables/client/AutoBroadcastDevBase.h"

#include "core/StrList.h"
#include "core/TokenList.h"
#include "data/DataService.h"
#include "tables/TableEntity.h"
#include "tables/devices/TBLAssociation.h"

#include <memory>

CAutoBroadcastDevBase::CAutoBroadcastDevBase(IDataStore* store) : m_store(store)
{
}

CAutoBroadcastDevBase::~CAutoBroadcastDevBase() = default;

IDataStore* CAutoBroadcastDevBase::AssociationStore() const
{
    IDataStore* store = m_store.load();
    return store != nullptr ? store : m_rowStore.load();
}

void CAutoBroadcastDevBase::LoadAssociations(const CTBLCamera& camera)
{
    // The copy is no row of the store: it keeps the values only.
    m_camera = camera;
    m_rowStore = GetOwnerStore(camera);
    // The rows of the camera's own store; none when the camera row has no store.
    const EntityMap rows = GetChildRows(camera, CTBLAssociation::TableName(), "DeviceID");
    CScopedLock hold(m_lock);
    m_associationsByDevice.clear();
    m_associationsByTerminalKey.clear();
    for (const auto& [key, row] : rows) {
        auto association = std::dynamic_pointer_cast<CTBLAssociation>(row);
        if (!association) {
            continue;
        }
        m_associationsByDevice[association->GetAssociatedDeviceID()] = key;
        m_associationsByTerminalKey[GetTerminalKey(association.get())] = key;
    }
}

std::string CAutoBroadcastDevBase::GetAssociations(int32_t servedDeviceKey)
{
    int32_t associationKey = 0;
    {
        CScopedLock hold(m_lock);
        auto it = m_associationsByDevice.find(servedDeviceKey);
        if (it == m_associationsByDevice.end()) {
            return {};
        }
        associationKey = it->second;
    }
    IDataStore* store = AssociationStore();
    if (store == nullptr) {
        return {};
    }
    auto row = std::dynamic_pointer_cast<CTBLAssociation>(
        store->GetEntity(CTBLAssociation::TableName(), associationKey));
    return GetTerminalKey(row.get());
}

std::string CAutoBroadcastDevBase::GetTerminalKey(const CTBLAssociation* row)
{
    if (row == nullptr) {
        return {};
    }
    const std::string detail = row->GetDetail1();
    if (detail.find('=') == std::string::npos) {
        return detail;
    }
    CStrList items;
    items.Split(detail, "&");
    return CTokenList(items, "=").GetValue("TerminalKey");
}
