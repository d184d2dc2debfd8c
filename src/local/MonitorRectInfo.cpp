#include "local/MonitorRectInfo.h"

#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "entity/SerializationInfo.h"

namespace {

void WriteMonitor(const char* name, const MonitorRect& rect, CSerializationInfo& node)
{
    node.SetName(name);
    CSerializationInfo* child = node.GetChild();
    child->SetName("Rect");
    child->AddIntValue("Left", rect.Left);
    child->AddIntValue("Top", rect.Top);
    child->AddIntValue("Right", rect.Right);
    child->AddIntValue("Bottom", rect.Bottom);
    child->AddValue("Maximized", rect.Maximized ? "1" : "0");
}

void ReadMonitor(const CSerializationInfo& node, MonitorRect& rect)
{
    const CSerializationInfo* child = node.GetFirstChild();
    if (child == nullptr || !EqualsNoCase(child->GetName(), "Rect")) {
        return;
    }
    auto number = [child](const char* key) { return CColumnValue::ParseInt(child->GetTextValue(key)); };
    rect.Left = number("left");
    rect.Top = number("top");
    rect.Right = number("right");
    rect.Bottom = number("bottom");
    rect.Maximized = child->GetBoolValue("maximized", false);
}

}  // namespace

void CMonitorRectInfo::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    CSerializationInfo* event = node.GetChild();
    WriteMonitor("EventMonitor", EventMonitor, *event);
    WriteMonitor("DetailMonitor", DetailMonitor, *event->AddListItem());
}

void CMonitorRectInfo::Deserialize(const CSerializationInfo& node)
{
    if (!EqualsNoCase(node.GetName(), GetName())) {
        return;
    }
    for (const CSerializationInfo* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        if (EqualsNoCase(child->GetName(), "EventMonitor")) {
            ReadMonitor(*child, EventMonitor);
        } else if (EqualsNoCase(child->GetName(), "DetailMonitor")) {
            ReadMonitor(*child, DetailMonitor);
        }
    }
}

