#pragma once
// The process-wide table of camera vendors and models, looked up by vendor and model name. The entity tree's
// camera filters ask it for a model's capability. Nothing in the client fills the table, so every lookup
// finds nothing unless a caller adds models.
//
// Any thread may use it: one lock guards the tables.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDeviceModelManager {
public:
    struct CCameraVendorInfo {
        std::string Name;
    };
    struct CCameraModelInfo {
        std::string VendorName;
        std::string ModelName;
        // The capability the entity tree consults; 0 means not capable.
        int32_t Capability = 0;
    };
    using ModelPtr = std::shared_ptr<CCameraModelInfo>;

    // The single instance, created empty on first use and kept until exit.
    static CDeviceModelManager& GetInstance();

    CDeviceModelManager() = default;
    ~CDeviceModelManager();
    CDeviceModelManager(const CDeviceModelManager&) = delete;
    CDeviceModelManager& operator=(const CDeviceModelManager&) = delete;

    // The model filed under "%s|%s" of vendor and model name (exact, case counts); none when there is none.
    ModelPtr FindModel(const std::string& vendorName, const std::string& modelName) const;
    // The found model's capability; 0 when there is none.
    int32_t GetModelFlag(const std::string& vendorName, const std::string& modelName) const;
    // Files the model under its vendor and model name (replacing an equal key); its vendor is added to the
    // vendor list when new.
    void AddModel(const CCameraModelInfo& model);
    // Empties the vendor list and the model table.
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<CCameraVendorInfo>> m_vendors;
    std::map<std::string, ModelPtr> m_models;
};
