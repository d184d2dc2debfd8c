#pragma once
// The analytics metadata that the system's own cameras and analytics servers attach to a stream: one
// record ("Meta") per moment with its items ("MetaItem"), each one detection of a known kind with its
// detail. It travels as XML text (a metadata record of the device layer); VDLMetaXml.h reads that text.
//
// The model has no lock: a record is read on one thread and handed over by copy.

#include "device/meta/VDLMetaDetail.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CVDLMetaItem : public CSerializable {
public:
    CVDLMetaItem() = default;
    // Shares the source's detail.
    CVDLMetaItem(const CVDLMetaItem& other) = default;
    // Copies Type and gives this item a detail of its own, made for the copied Type and filled from the
    // source's detail; none when the source has none or the Type has no detail class.
    CVDLMetaItem& operator=(const CVDLMetaItem& other);
    CVDLMetaItem(CVDLMetaItem&& other) noexcept = default;
    CVDLMetaItem& operator=(CVDLMetaItem&& other) noexcept = default;

    std::string GetName() const override { return "MetaItem"; }
    // "Type", then the detail's node when there is a detail.
    void Serialize(CSerializationInfo& node) const override;
    // Reads Type; a node with a child gets a new detail for the Type's code (none for code 0), which
    // reads the first child; a node without one leaves the item with no detail.
    void Deserialize(const CSerializationInfo& node) override;

    // "thermal", "textin", "object" or "linecross", in any case.
    const std::string& GetType() const { return m_type; }
    void SetType(std::string type);
    // The type code of Type (VDLMetaTypeCode), 0 for an unknown Type.
    int32_t GetTypeCode() const { return m_typeCode; }
    // The detail (shared with copies of this item); may be empty.
    std::shared_ptr<CVDLMetaItemDetail> GetDetail() const { return m_detail; }
    void SetDetail(std::shared_ptr<CVDLMetaItemDetail> detail) { m_detail = std::move(detail); }

private:
    std::string m_type;
    std::shared_ptr<CVDLMetaItemDetail> m_detail;
    int32_t m_typeCode = kVDLMetaTypeNone;
};

class CVDLMeta : public CSerializable {
public:
    CVDLMeta() = default;
    CVDLMeta(const CVDLMeta& other) = default;
    // Copies the texts and assigns the items position by position: items this record already has are
    // assigned (a detail of their own), further ones are copy-constructed (sharing the detail), and
    // extra ones are dropped.
    CVDLMeta& operator=(const CVDLMeta& other);
    CVDLMeta(CVDLMeta&& other) noexcept = default;
    CVDLMeta& operator=(CVDLMeta&& other) noexcept = default;

    std::string GetName() const override { return "Meta"; }
    // "Version", "Time", "UTCTime", then "MetaItems" only when there are items.
    void Serialize(CSerializationInfo& node) const override;
    // Reads the three texts; when there is a "MetaItems" child, the items of all of them, in order,
    // replace the list.
    void Deserialize(const CSerializationInfo& node) override;

    // The three texts hold what was sent; they are neither parsed nor checked.
    const std::string& GetVersion() const { return m_version; }
    void SetVersion(std::string version) { m_version = std::move(version); }
    const std::string& GetTime() const { return m_time; }
    void SetTime(std::string time) { m_time = std::move(time); }
    const std::string& GetUTCTime() const { return m_utcTime; }
    void SetUTCTime(std::string time) { m_utcTime = std::move(time); }
    const std::vector<CVDLMetaItem>& GetMetaItems() const { return m_items; }
    void SetMetaItems(const std::vector<CVDLMetaItem>& items) { m_items = items; }

    // The type code of the first item, 0 for a record without items.
    int32_t GetFirstTypeCode() const;

private:
    std::string m_version;
    std::string m_time;
    std::string m_utcTime;
    std::vector<CVDLMetaItem> m_items;
};
