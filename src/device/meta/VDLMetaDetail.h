#pragma once
// The details of the metadata items: a detected object, a line crossing with its counts, a thermal grid
// and a text. All four write and read a node named "Detail", so only the item's Type picks the class when
// reading; readers tell them apart by their dynamic type.

#include "device/meta/VDLMetaData.h"
#include "device/meta/VDLMetaThermalObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Type codes of the item kinds: "thermal", "textin", "object", "linecross" (2 is never given).
enum VDLMetaTypeCode : int32_t {
    kVDLMetaTypeNone = 0,
    kVDLMetaTypeThermal = 1,
    kVDLMetaTypeTextIn = 3,
    kVDLMetaTypeObject = 4,
    kVDLMetaTypeLineCross = 5,
};

// The code of an item's Type text, compared without regard to case; 0 for any other text.
int32_t VDLMetaTypeCodeOf(const std::string& type);

class CVDLMetaItemDetail : public CSerializable {
public:
    std::string GetName() const override { return "Detail"; }
    // Copies every field into `destination`; nothing when it is a detail of another class.
    virtual void CopyTo(CVDLMetaItemDetail& destination) const = 0;
};

// A new detail of the class of a type code; none for other codes.
std::shared_ptr<CVDLMetaItemDetail> CreateDetail(int32_t typeCode);

// A detail whose points lie in a coordinate space of BaseWidth x BaseHeight.
class CVDLMetaSpaceDetail : public CVDLMetaItemDetail {
public:
    int32_t GetBaseWidth() const { return m_baseWidth; }
    void SetBaseWidth(int32_t value) { m_baseWidth = value; }
    int32_t GetBaseHeight() const { return m_baseHeight; }
    void SetBaseHeight(int32_t value) { m_baseHeight = value; }

protected:
    void WriteBaseSize(CSerializationInfo& node) const;  // "BaseWidth", "BaseHeight"
    void ReadBaseSize(const CSerializationInfo& node);

private:
    int32_t m_baseWidth = 0;
    int32_t m_baseHeight = 0;
};

// A detected object (type "object"): a rectangle or polygon in its base space.
class CVDLMetaObject : public CVDLMetaSpaceDetail {
public:
    // DrawColor and HasImage are not written; "Image" carries empty texts unless HasImage.
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;
    void CopyTo(CVDLMetaItemDetail& destination) const override;

    // "rect" or "polygon".
    const std::string& GetObjectType() const { return m_objectType; }
    void SetObjectType(std::string type) { m_objectType = std::move(type); }
    // Drawing colour 0x00BBGGRR, pure green unless set; kept by copies, never written or read.
    int32_t GetDrawColor() const { return m_drawColor; }
    void SetDrawColor(int32_t color) { m_drawColor = color; }
    // Class of the detection.
    const std::string& GetKind() const { return m_kind; }
    void SetKind(std::string kind) { m_kind = std::move(kind); }
    // 1: the overlay leaves the object out over live video.
    int32_t GetHideOnLive() const { return m_hideOnLive; }
    void SetHideOnLive(int32_t value) { m_hideOnLive = value; }
    const std::string& GetDescription() const { return m_description; }
    void SetDescription(std::string text) { m_description = std::move(text); }
    const std::string& GetImageFormat() const { return m_imageFormat; }
    void SetImageFormat(std::string format) { m_imageFormat = std::move(format); }
    const std::string& GetImageData() const { return m_imageData; }
    // Non-empty data marks the object as having a picture.
    void SetImageData(std::string data);
    bool HasImage() const { return m_hasImage != 0; }
    const CVDLMetaDataPoints& GetPoints() const { return m_points; }
    void SetPoints(const CVDLMetaDataPoints& points) { m_points = points; }
    const std::vector<CVDLMetaDataObjectColor>& GetObjectColors() const { return m_objectColors.GetColors(); }
    void SetObjectColors(const std::vector<CVDLMetaDataObjectColor>& colors) { m_objectColors.SetColors(colors); }

    // 1 for ObjectType "rect", 2 for "polygon" (any case), else 0.
    int GetShapeCode() const;

private:
    std::string m_objectType;
    int32_t m_drawColor = 0xFF00;
    std::string m_kind;
    int32_t m_hideOnLive = 0;
    std::string m_description;
    CVDLMetaDataPoints m_points;
    CVDLMetaDataObjectColors m_objectColors;
    std::string m_imageFormat;
    std::string m_imageData;
    int32_t m_hasImage = 0;
};

// A line crossing (type "linecross"): a line rule in its base space and its counts.
class CVDLMetaLineCross : public CVDLMetaSpaceDetail {
public:
    void Serialize(CSerializationInfo& node) const override;
    // Bothway reads as 1 only for the text "1".
    void Deserialize(const CSerializationInfo& node) override;
    void CopyTo(CVDLMetaItemDetail& destination) const override;

    // Number of the line rule.
    int32_t GetID() const { return m_id; }
    void SetID(int32_t id) { m_id = id; }
    const std::string& GetLineName() const { return m_name; }
    void SetLineName(std::string name) { m_name = std::move(name); }
    // 1: crossings are counted both ways (drawn two-headed); 0: one way.
    int32_t GetBothway() const { return m_bothway; }
    void SetBothway(int32_t value) { m_bothway = value; }
    const CVDLMetaDataPoints& GetPoints() const { return m_points; }
    void SetPoints(const CVDLMetaDataPoints& points) { m_points = points; }
    CVDLMetaDataLineCount GetCount() const { return m_count; }
    void SetCount(const CVDLMetaDataLineCount& count) { m_count = count; }

private:
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_bothway = 0;
    CVDLMetaDataPoints m_points;
    CVDLMetaDataLineCount m_count;
};

// A thermal item (type "thermal"): a measured region with its grid and the measurements over it.
class CVDLMetaThermal : public CVDLMetaSpaceDetail {
public:
    // "Objects" only when there is an object.
    void Serialize(CSerializationInfo& node) const override;
    // Each object read builds its picture with the region's grid as read so far.
    void Deserialize(const CSerializationInfo& node) override;
    void CopyTo(CVDLMetaItemDetail& destination) const override;

    const CVDLMetaDataRegion& GetRegion() const { return m_region; }
    void SetRegion(const CVDLMetaDataRegion& region) { m_region = region; }
    const std::vector<CVDLMetaThermalObject>& GetObjects() const { return m_objects; }
    void SetObjects(const std::vector<CVDLMetaThermalObject>& objects) { m_objects = objects; }

private:
    CVDLMetaDataRegion m_region;
    std::vector<CVDLMetaThermalObject> m_objects;
};

// A text (type "textin").
class CVDLMetaTextIn : public CVDLMetaItemDetail {
public:
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;
    void CopyTo(CVDLMetaItemDetail& destination) const override;

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }

private:
    std::string m_text;
};
