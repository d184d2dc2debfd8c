#pragma once
// Helpers of the serialisation tests: a record that writes a fixed tree and keeps the tree it reads.

#include "entity/Serializable.h"
#include "entity/SerializationInfo.h"

#include <string>

// The tree below and beside a node as one line: name{key=value,...}[children] siblings...
inline std::string DumpTree(const CSerializationInfo* node)
{
    std::string out;
    for (; node != nullptr; node = node->GetNext()) {
        if (!out.empty()) {
            out += " ";
        }
        out += node->GetName() + "{";
        for (int i = 0; i < node->GetValueCount(); ++i) {
            out += (i == 0 ? "" : ",") + node->GetValueKey(i) + "=" + node->GetValueText(i);
        }
        out += "}";
        if (node->GetFirstChild() != nullptr) {
            out += "[" + DumpTree(node->GetFirstChild()) + "]";
        }
    }
    return out;
}

// Writes a task with escaped values, an empty value, two sibling "Camera" nodes, an empty node and a
// nested schedule; remembers what Deserialize was given.
class SampleTaskRecord : public CSerializable {
public:
    std::string GetName() const override { return "Task"; }
    void Serialize(CSerializationInfo& node) const override
    {
        node.AddValue("Name", m_name);
        node.AddIntValue("Count", 2);
        node.AddValue("Empty", "");
        CSerializationInfo* camera = node.GetChild();
        camera->SetName("Camera");
        camera->AddIntValue("id", 1);
        CSerializationInfo* second = camera->AddListItem();
        second->SetName("Camera");
        second->AddIntValue("id", 2);
        camera->AddListItem()->SetName("Nothing");
        CSerializationInfo* schedule = camera->AddListItem();
        schedule->SetName("Schedule");
        CSerializationInfo* week = schedule->GetChild();
        week->SetName("Week");
        week->AddValue("Monday", "1");
    }
    void Deserialize(const CSerializationInfo& node) override
    {
        m_read = DumpTree(&node);
        ++m_reads;
    }

    std::string m_name = "A & B <\"x\"> 'y'";
    std::string m_read;
    int m_reads = 0;
};
