#include "recorder/XunEventChannels.h"

#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "entity/KeyPath.h"

#include <array>

ZEM_XUN_CFG_ITEM_METHODS(CXunEventChannelItem, GetItemElement(), ZEM_XUN_EVENT_ITEM_FIELDS)

void XunColorCondition::Load(const CXmlCfg& doc, const std::string& itemPath)
{
    ZEM_XUN_COLOR_CONDITION_FIELDS(ZEM_XUN_CFG_LOAD)
}

void XunColorCondition::Save(CXmlCfg& doc, const std::string& itemPath) const
{
    doc.Add(itemPath, "");
    ZEM_XUN_COLOR_CONDITION_FIELDS(ZEM_XUN_CFG_SAVE)
}

namespace {

// The colour item's conditions in the order they are written.
constexpr std::array<const char*, 3> kXunColorConditions = {"HumanTopCondition", "HumanBottomCondition",
                                                            "VehicleCondition"};

}  // namespace

void CColorChannel::LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number)
{
    CXunEventChannelItem::LoadFromCfg(doc, path, number);
    const std::string itemPath = XunItemPath(path, kItemElement, number);
    XunColorCondition* conditions[] = {&m_humanTop, &m_humanBottom, &m_vehicle};
    for (size_t i = 0; i < kXunColorConditions.size(); ++i) {
        conditions[i]->Load(doc, AppendKeyPath(itemPath, kXunColorConditions[i]));
    }
}

void CColorChannel::SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const
{
    CXunEventChannelItem::SaveToCfg(doc, path, number);
    const std::string itemPath = XunItemPath(path, kItemElement, number);
    const XunColorCondition* conditions[] = {&m_humanTop, &m_humanBottom, &m_vehicle};
    for (size_t i = 0; i < kXunColorConditions.size(); ++i) {
        conditions[i]->Save(doc, AppendKeyPath(itemPath, kXunColorConditions[i]));
    }
}

void CManualChannel::LoadFromCfg(const CXmlCfg& doc, const std::string& path, int number)
{
    const std::string itemPath = XunItemPath(path, kItemElement, number);
    ZEM_XUN_MANUAL_KEY_FIELDS(ZEM_XUN_CFG_LOAD)
    ZEM_XUN_MANUAL_FIELDS(ZEM_XUN_CFG_LOAD)
}

void CManualChannel::SaveToCfg(CXmlCfg& doc, const std::string& path, int number) const
{
    const std::string itemPath = XunItemPath(path, kItemElement, number);
    doc.Add(itemPath, "");
    ZEM_XUN_MANUAL_KEY_FIELDS(ZEM_XUN_CFG_SAVE)
    XunCfgWriteText(doc, itemPath, "Type", GetType());
    ZEM_XUN_MANUAL_FIELDS(ZEM_XUN_CFG_SAVE)
}

int32_t CRestChannel::GetTypeCode(const std::string& type)
{
    // Codes 2 to 27 in this order; "temperaturelow" comes after "objdetectothers".
    static constexpr std::array<const char*, 27> kTypes = {
        "all",         "temperature",  "tripwire",     "objdetectpeople", "objdetectvehicle",
        "objdetectothers", "temperaturelow", "tampering", "defocusdetect",  "shockdetect",
        "objdetect",   "maskdetect",   "intrusion",    "entering",        "exiting",
        "appearing",   "disappearing", "loitering",    "audiodetect",     "scream",
        "gunshot",     "explosion",    "glassbreak",   "temperaturechange", "flame",
        "smoke",       "vibration"};
    for (size_t i = 0; i < kTypes.size(); ++i) {
        if (EqualsNoCase(type, kTypes[i])) {
            return static_cast<int32_t>(i) + 1;
        }
    }
    return 0;
}

ZEM_XUN_CFG_ITEM_METHODS(CRestChannel, kItemElement, ZEM_XUN_REST_ITEM_FIELDS)

ZEM_XUN_CFG_ITEM_METHODS(CEmergencyRecordItem, kItemElement, ZEM_XUN_EMERGENCY_FIELDS)

template <class Item>
std::string CXunEventChannelList<Item>::GetRootPath()
{
    return AppendKeyPath(MakeKeyPath("Event"), Item::kListElement);
}

template <class Item>
void CXunEventChannelList<Item>::LoadFromCfg(const CXmlCfg& doc)
{
    m_items.clear();
    const std::string root = GetRootPath();
    const int count = doc.GetItemCount(AppendKeyPath(root, Item::kItemElement));
    for (int number = 1; number <= count; ++number) {
        auto item = std::make_shared<Item>();
        item->LoadFromCfg(doc, root, number);
        SetItem(std::move(item));
    }
}

template <class Item>
void CXunEventChannelList<Item>::SaveToCfg(CXmlCfg& doc) const
{
    doc.Clear();
    const std::string root = GetRootPath();
    doc.Add(MakeKeyPath("Event"), "");
    doc.Add(root, "");
    int number = 0;
    for (const auto& entry : m_items) {
        entry.second->SaveToCfg(doc, root, ++number);
    }
    if (number > 0) {
        doc.SetItemCount(AppendKeyPath(root, Item::kItemElement), number);
    }
}

template <class Item>
std::string CXunEventChannelList<Item>::ToXmlText() const
{
    CXmlCfg doc;
    SaveToCfg(doc);
    return doc.BuildXmlText();
}

template <class Item>
void CXunEventChannelList<Item>::SetItem(std::shared_ptr<Item> item)
{
    if (item) {
        const Key key = item->GetKey();
        m_items[key] = std::move(item);
    }
}

template class CXunEventChannelList<CAlarmChannel>;
template class CXunEventChannelList<CColorChannel>;
template class CXunEventChannelList<CManualChannel>;
template class CXunEventChannelList<CMotionChannel>;
template class CXunEventChannelList<CRestChannel>;
