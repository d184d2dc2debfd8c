#pragma once
// The small records of the analytics metadata model (points, line counts, object colours, the measured
// region of a thermal item) and the node helpers every class of the model reads and writes with.
//
// The model's form is the key/value tree of the entity model: each class names its node, writes its
// values with PascalCase keys and reads them back with lower-case keys (the XML and JSON readers
// lower-case every name). Reading follows one set of rules throughout:
//  - a node of another name is not read at all, the object keeps its values;
//  - every keyed field is assigned, present or not: missing text reads as "", a missing number as 0;
//    integers are their leading decimal digits after optional blanks and sign (saturating), reals the
//    longest leading decimal number;
//  - a list is replaced only when its node is there: emptied, then one element per child node (a child
//    of another name gives an element as constructed);
//  - children are visited in order, a later node of a name replacing what an earlier one read.

#include "entity/Serializable.h"
#include "entity/SerializationInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Node helpers shared by the classes of the model.
bool VDLMetaIsNamed(const CSerializationInfo& node, std::string_view name);  // ASCII case ignored
std::string VDLMetaText(const CSerializationInfo& node, const std::string& key);  // "" when missing
int32_t VDLMetaInt(const CSerializationInfo& node, const std::string& key);       // 0 when missing
double VDLMetaReal(const CSerializationInfo& node, const std::string& key);       // 0 when missing
void VDLMetaAddInt(CSerializationInfo& node, const std::string& key, int32_t value);  // "%d"
// "%f", whatever the process locale.
void VDLMetaAddReal(CSerializationInfo& node, const std::string& key, double value);
void VDLMetaAddFlag(CSerializationInfo& node, const std::string& key, bool value);  // "1" or "0"

// Appends the child nodes of one node in order, in constant time each.
class CVDLMetaChildWriter {
public:
    explicit CVDLMetaChildWriter(CSerializationInfo& parent) : m_parent(parent) {}
    CSerializationInfo& Next();

private:
    CSerializationInfo& m_parent;
    CSerializationInfo* m_last = nullptr;
};

// Writes one child node per element, in list order.
template <class T>
void VDLMetaWriteList(CSerializationInfo& listNode, const std::vector<T>& items)
{
    CVDLMetaChildWriter children(listNode);
    for (const T& item : items) {
        item.Serialize(children.Next());
    }
}

// Appends one element per child node of `listNode`, in order.
template <class T>
void VDLMetaAppendList(const CSerializationInfo& listNode, std::vector<T>& items)
{
    for (const CSerializationInfo* child = listNode.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        T item;
        item.Deserialize(*child);
        items.push_back(std::move(item));
    }
}

// Replaces the list with one element per child node of `listNode`.
template <class T>
void VDLMetaReadList(const CSerializationInfo& listNode, std::vector<T>& items)
{
    items.clear();
    VDLMetaAppendList(listNode, items);
}

// One point ("Point": X, Y).
class CVDLMetaDataPoint : public CSerializable {
public:
    CVDLMetaDataPoint() = default;
    CVDLMetaDataPoint(int32_t x, int32_t y) : m_x(x), m_y(y) {}

    std::string GetName() const override { return "Point"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    int32_t GetX() const { return m_x; }
    void SetX(int32_t x) { m_x = x; }
    int32_t GetY() const { return m_y; }
    void SetY(int32_t y) { m_y = y; }

    bool operator==(const CVDLMetaDataPoint& other) const { return m_x == other.m_x && m_y == other.m_y; }

private:
    int32_t m_x = 0;
    int32_t m_y = 0;
};

using CVDLMetaDataPoints = std::vector<CVDLMetaDataPoint>;

// The crossings of a line rule ("Count": Forward, Backward): along the line's direction and against it.
class CVDLMetaDataLineCount : public CSerializable {
public:
    std::string GetName() const override { return "Count"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    int32_t GetForward() const { return m_forward; }
    void SetForward(int32_t value) { m_forward = value; }
    int32_t GetBackward() const { return m_backward; }
    void SetBackward(int32_t value) { m_backward = value; }

private:
    int32_t m_forward = 0;
    int32_t m_backward = 0;
};

// One colour of a detected object ("ObjectColor": Kind, Color).
class CVDLMetaDataObjectColor : public CSerializable {
public:
    std::string GetName() const override { return "ObjectColor"; }
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    const std::string& GetKind() const { return m_kind; }
    void SetKind(std::string kind) { m_kind = std::move(kind); }
    const std::string& GetColor() const { return m_color; }
    void SetColor(std::string color) { m_color = std::move(color); }

private:
    std::string m_kind;
    std::string m_color;
};

// The colour list of a detected object ("ObjectColors", one "ObjectColor" child per colour).
class CVDLMetaDataObjectColors : public CSerializable {
public:
    std::string GetName() const override { return "ObjectColors"; }
    void Serialize(CSerializationInfo& node) const override;
    // Empties and refills the list whenever the node is an "ObjectColors" node.
    void Deserialize(const CSerializationInfo& node) override;

    const std::vector<CVDLMetaDataObjectColor>& GetColors() const { return m_colors; }
    void SetColors(const std::vector<CVDLMetaDataObjectColor>& colors) { m_colors = colors; }

private:
    std::vector<CVDLMetaDataObjectColor> m_colors;
};

// The measured region of a thermal item ("Region") and its grid of UnitWidth x UnitHeight cells.
class CVDLMetaDataRegion : public CSerializable {
public:
    std::string GetName() const override { return "Region"; }
    // Writes "Points" only when there is a point.
    void Serialize(CSerializationInfo& node) const override;
    void Deserialize(const CSerializationInfo& node) override;

    const std::string& GetKind() const { return m_kind; }
    void SetKind(std::string kind) { m_kind = std::move(kind); }
    const std::string& GetRegionName() const { return m_name; }
    void SetRegionName(std::string name) { m_name = std::move(name); }
    // Shape of the points: "rect" or another shape.
    const std::string& GetType() const { return m_type; }
    void SetType(std::string type) { m_type = std::move(type); }
    bool IsRect() const;  // Type is "rect", in any case
    const CVDLMetaDataPoints& GetPoints() const { return m_points; }
    void SetPoints(const CVDLMetaDataPoints& points) { m_points = points; }
    int32_t GetUnitWidth() const { return m_unitWidth; }  // grid columns
    void SetUnitWidth(int32_t value) { m_unitWidth = value; }
    int32_t GetUnitHeight() const { return m_unitHeight; }  // grid rows
    void SetUnitHeight(int32_t value) { m_unitHeight = value; }
    double GetThreshold() const { return m_threshold; }  // the upper threshold
    void SetThreshold(double value) { m_threshold = value; }
    double GetThresholdHigh() const { return m_threshold; }  // the upper threshold by its other name
    void SetThresholdHigh(double value) { m_threshold = value; }
    double GetThresholdLow() const { return m_thresholdLow; }
    void SetThresholdLow(double value) { m_thresholdLow = value; }
    const std::string& GetParam() const { return m_param; }
    void SetParam(std::string param) { m_param = std::move(param); }

private:
    std::string m_kind;
    std::string m_name;
    std::string m_type;
    CVDLMetaDataPoints m_points;
    int32_t m_unitWidth = 0;
    int32_t m_unitHeight = 0;
    double m_threshold = 0;
    double m_thresholdLow = 0;
    std::string m_param;
};
