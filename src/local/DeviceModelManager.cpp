#include "local/DeviceModelManager.h"

#include "core/TextUtil.h"

#include <algorithm>

namespace {

std::string ModelKey(const std::string& vendorName, const std::string& modelName)
{
    return FormatText("%s|%s", vendorName.c_str(), modelName.c_str());
}

}  // namespace

CDeviceModelManager& CDeviceModelManager::GetInstance()
{
    static CDeviceModelManager instance;
    return instance;
}

CDeviceModelManager::~CDeviceModelManager()
{
    Clear();
}

CDeviceModelManager::ModelPtr CDeviceModelManager::FindModel(const std::string& vendorName,
                                                             const std::string& modelName) const
{
    std::lock_guard guard(m_lock);
    auto found = m_models.find(ModelKey(vendorName, modelName));
    return found == m_models.end() ? nullptr : found->second;
}

int32_t CDeviceModelManager::GetModelFlag(const std::string& vendorName, const std::string& modelName) const
{
    ModelPtr model = FindModel(vendorName, modelName);
    return model ? model->Capability : 0;
}

void CDeviceModelManager::AddModel(const CCameraModelInfo& model)
{
    std::lock_guard guard(m_lock);
    m_models[ModelKey(model.VendorName, model.ModelName)] = std::make_shared<CCameraModelInfo>(model);
    bool known = std::any_of(m_vendors.begin(), m_vendors.end(),
                             [&model](const auto& vendor) { return vendor->Name == model.VendorName; });
    if (!known) {
        m_vendors.push_back(std::make_shared<CCameraVendorInfo>(CCameraVendorInfo{model.VendorName}));
    }
}

void CDeviceModelManager::Clear()
{
    std::lock_guard guard(m_lock);
    m_vendors.clear();
    m_models.clear();
}
