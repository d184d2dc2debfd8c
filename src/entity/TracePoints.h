#pragma once
// Trace points: a related entity (in practice a camera row) seen at a given time. An ordered list of them
// describes a route, which the map program draws. The records only write themselves into and read themselves
// from the key/value tree; the XML text comes from the serialisers.

#include "entity/Serializable.h"

#include <cstdint>
#include <string>
#include <vector>

class CTracePointBase : public CSerializable {
public:
    static constexpr const char* kNodeName = "TracePoint";

    std::string GetName() const override { return kNodeName; }
    // "DateTime" and "RelatedEntityKind" as they are (the XML writer escapes them, once: the map program reads
    // "&amp;" for "&"), "IsUtcTime" as "1" or "0", "RelatedEntityID" as "%d", in this order.
    void Serialize(CSerializationInfo& node) const override;
    // Reads nothing from a node of another name (compared without case); missing values take the initial ones;
    // IsUtcTime is 1 only for the text "1".
    void Deserialize(const CSerializationInfo& node) override;

    std::string GetDateTime() const { return m_dateTime; }
    void SetDateTime(const std::string& text) { m_dateTime = text; }
    int32_t GetIsUtcTime() const { return m_isUtcTime; }
    void SetIsUtcTime(int32_t utc) { m_isUtcTime = utc; }
    int32_t GetRelatedEntityID() const { return m_relatedEntityID; }
    void SetRelatedEntityID(int32_t id) { m_relatedEntityID = id; }
    std::string GetRelatedEntityKind() const { return m_relatedEntityKind; }
    void SetRelatedEntityKind(const std::string& kind) { m_relatedEntityKind = kind; }

private:
    std::string m_dateTime;
    int32_t m_isUtcTime = 0;
    int32_t m_relatedEntityID = 0;
    std::string m_relatedEntityKind;
};

// A point with a tag of its owner's (copied with the point, never serialised).
class CTracePoint : public CTracePointBase {
public:
    void* GetTag() const { return m_tag; }
    void SetTag(void* tag) { m_tag = tag; }

private:
    void* m_tag = nullptr;
};

class CTracePoints : public CSerializable {
public:
    static constexpr const char* kNodeName = "TracePoints";

    std::string GetName() const override { return kNodeName; }
    // The points in order, the first into the node's child and each further one into a list item after it;
    // an empty list writes no value and no child.
    void Serialize(CSerializationInfo& node) const override;
    // Appends a point for every child node, in order; reads nothing from a node of another name.
    void Deserialize(const CSerializationInfo& node) override;

    std::vector<CTracePoint>& GetPoints() { return m_points; }
    const std::vector<CTracePoint>& GetPoints() const { return m_points; }
    void SetPoints(const std::vector<CTracePoint>& points)
    {
        if (&points != &m_points) {
            m_points = points;
        }
    }

private:
    std::vector<CTracePoint> m_points;
};
