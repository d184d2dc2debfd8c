// The own analytics server's line crossings, line groups, base counts and face-recognition persons.
#include "analytics/servers/QelTovarinAdapter.h"

#include "core/Log.h"
#include "core/TextUtil.h"

#include <algorithm>

namespace {

// The line's rule; none (logged) when the line names a rule that is missing, none (silently) for a line without
// one.
std::optional<QelRuleRow> RuleOfLine(IQelConfigSource& store, const QelLineRow& line)
{
    if (line.qelIntelligentEventID == 0) {
        return std::nullopt;
    }
    std::optional<QelRuleRow> rule = store.FindRule(line.qelIntelligentEventID);
    if (!rule) {
        WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::SetLineCross"), 1,
                      "ERROR - LineCross can't find associated CTBLQelIntelligentEvent with LineCrossID(%d).\r\n",
                      line.qelLineCrossID);
    }
    return rule;
}

// A per-device element that opens before its device's first entry and closes after its last.
class DeviceSection {
public:
    DeviceSection(std::string& body, const char* element, int32_t channel)
        : m_body(body), m_element(element), m_channel(channel)
    {
    }
    ~DeviceSection()
    {
        if (m_open) {
            m_body += FormatText("\t\t</%s>\r\n", m_element);
        }
    }
    DeviceSection(const DeviceSection&) = delete;
    DeviceSection& operator=(const DeviceSection&) = delete;

    std::string& Entry()
    {
        if (!m_open) {
            m_body += FormatText("\t\t<%s>\r\n\t\t\t<Channel>%d</Channel>\r\n", m_element, m_channel);
            m_open = true;
        }
        return m_body;
    }

private:
    std::string& m_body;
    const char* m_element;
    int32_t m_channel;
    bool m_open = false;
};

// One LineItem of a base-count document: each class of the rule with its counts (zero without a record).
std::string BaseCountLine(const QelLineRow& line, const QelRuleRow& rule, const QelClassCounts* counts)
{
    std::string text = FormatText("\t\t\t<LineItem>\r\n\t\t\t\t<ID>%d</ID>\r\n", line.number);
    for (int32_t classID : rule.GetClassIdList()) {
        int32_t forward = 0;
        int32_t backward = 0;
        if (counts != nullptr) {
            auto found = counts->find(classID);
            if (found != counts->end()) {
                forward = found->second.first;
                backward = found->second.second;
            }
        }
        text += FormatText("\t\t\t\t<ObjectItem>\r\n\t\t\t\t\t<ID>%d</ID>\r\n\t\t\t\t\t<ForwardCount>%d</ForwardCount>\r\n"
                           "\t\t\t\t\t<BackwardCount>%d</BackwardCount>\r\n\t\t\t\t</ObjectItem>\r\n",
                           classID, forward, backward);
    }
    return text + "\t\t\t</LineItem>\r\n";
}

std::string LCBaseBody(const std::string& items)
{
    return "<Analysis>\r\n\t<LCBase>\r\n" + items + "\t</LCBase>\r\n</Analysis>\r\n";
}

}  // namespace

bool QelTovarinAdapter::SetLineCross(IQelConfigSource* store, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string body = "<Analysis>\r\n\t<LC>\r\n";
    for (const QelDeviceRow& device : store != nullptr ? GetQelDeviceRows(*store, row)
                                                       : std::vector<QelDeviceRow>()) {
        DeviceSection section(body, "LCItem", device.channelNo);
        for (const QelLineRow& line : GetEnabledLinesByNumber(*store, device.qelDeviceID)) {
            std::optional<QelRuleRow> rule = RuleOfLine(*store, line);
            if (!rule) {
                continue;
            }
            const bool startOfGroup = line.isLineGrouping && line.isStartLineInGroup;
            section.Entry() += FormatText(
                "\t\t\t<LineItem>\r\n\t\t\t\t<ID>%d</ID>\r\n\t\t\t\t<Point1>\r\n\t\t\t\t\t<X>%d</X>\r\n\t\t\t\t\t<Y>%d</Y>"
                "\r\n\t\t\t\t</Point1>\r\n\t\t\t\t<Point2>\r\n\t\t\t\t\t<X>%d</X>\r\n\t\t\t\t\t<Y>%d</Y>\r\n\t\t\t\t</Point2>"
                "\r\n\t\t\t\t<ObjectIDList>%s</ObjectIDList>\r\n\t\t\t\t<ObjectCropCriteria>%s</ObjectCropCriteria>\r\n"
                "\t\t\t\t<ObjectCropPercent>%d</ObjectCropPercent>\r\n\t\t\t\t<Bothway>%d</Bothway>\r\n\t\t\t\t<Event>%d"
                "</Event>\r\n\t\t\t</LineItem>\r\n",
                line.number, line.startX, line.startY, line.endX, line.endY, EscapeXmlText(rule->classList).c_str(),
                CropCriteriaText(rule->objectCropCriteria), rule->objectCropPercent, line.type == 1 ? 1 : 0,
                line.useEvent && !startOfGroup ? 1 : 0);
        }
    }
    body += "\t</LC>\r\n</Analysis>\r\n";
    return PostConfiguration(row, error, "QelTovarinAdapter::SetLineCross", "/analysis/lc.cgi?method=set", body,
                             kRequestFailedLine);
}

bool QelTovarinAdapter::SetLineCrossGroup(IQelConfigSource* store, const CTBLQel& row, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string body = "<Analysis>\r\n\t<LCGroup>\r\n";
    for (const QelDeviceRow& device : store != nullptr ? GetQelDeviceRows(*store, row)
                                                       : std::vector<QelDeviceRow>()) {
        DeviceSection section(body, "LCGroupItem", device.channelNo);
        for (const QelLineRow& line : GetEnabledLinesByNumber(*store, device.qelDeviceID)) {
            if (line.isLineGrouping && line.isStartLineInGroup) {
                section.Entry() += FormatText(
                    "\t\t\t<GroupItem>\r\n\t\t\t\t<ID>%d</ID>\r\n\t\t\t\t<LineIDList>%s</LineIDList>\r\n\t\t\t</GroupItem>\r\n",
                    line.groupNumber, store->GetGroupLineNumbersText(line.qelLineCrossID).c_str());
            }
        }
    }
    body += "\t</LCGroup>\r\n</Analysis>\r\n";
    return PostConfiguration(row, error, "QelTovarinAdapter::SetLineCrossGroup", "/analysis/lc_group.cgi?method=set",
                             body, kRequestFailedLine);
}

bool QelTovarinAdapter::SetLineCrossBaseCount(IQelConfigSource* store, const CTBLQel& row,
                                              const QelLineBaseCounts& baseCounts, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string items;
    for (const QelDeviceRow& device : store != nullptr ? GetQelDeviceRows(*store, row)
                                                       : std::vector<QelDeviceRow>()) {
        auto deviceCounts = baseCounts.find({0, row.GetQelID(), device.channelNo});
        DeviceSection section(items, "LCBaseItem", device.channelNo);
        for (const QelLineRow& line : GetEnabledLinesByNumber(*store, device.qelDeviceID)) {
            std::optional<QelRuleRow> rule = RuleOfLine(*store, line);
            if (!rule) {
                continue;
            }
            const QelClassCounts* counts = nullptr;
            if (deviceCounts != baseCounts.end()) {
                auto found = deviceCounts->second.find(line.number);
                counts = found != deviceCounts->second.end() ? &found->second : nullptr;
            }
            section.Entry() += BaseCountLine(line, *rule, counts);
        }
    }
    return PostConfiguration(row, error, "QelTovarinAdapter::SetLineCrossBaseCount",
                             "/analysis/lc_base.cgi?method=set", LCBaseBody(items), kRequestFailedLine);
}

bool QelTovarinAdapter::SetLineCrossReset(IQelConfigSource* store, const CTBLQel& row, int32_t channel,
                                          const std::vector<int32_t>& lineNumbers, int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::string items;
    std::optional<QelDeviceRow> device =
        store != nullptr ? FindQelDeviceRowByChannel(*store, row, channel) : std::nullopt;
    if (device) {
        DeviceSection section(items, "LCBaseItem", device->channelNo);
        for (int32_t number : lineNumbers) {
            std::optional<QelLineRow> line = FindEnabledLineByNumber(*store, device->qelDeviceID, number);
            if (!line) {
                WriteLogLevel(ZEM_LOG_SITE("QelTovarinAdapter::SetLineCrossReset"), 1,
                              "ERROR - Can't find CTBLQelLineCross for QelDeviceID=%d with LineNumber=%d\r\n",
                              device->qelDeviceID, number);
                continue;
            }
            std::optional<QelRuleRow> rule = RuleOfLine(*store, *line);
            if (!rule) {
                continue;
            }
            section.Entry() += BaseCountLine(*line, *rule, nullptr);
        }
    }
    return PostConfiguration(row, error, "QelTovarinAdapter::SetLineCrossReset",
                             "/analysis/lc_base.cgi?method=modify", LCBaseBody(items), kRequestFailedLine);
}

bool QelTovarinAdapter::SetFRData(IQelConfigSource* /*store*/, IQelConfigSource* frStore, const CTBLQel& row,
                                  int32_t* error)
{
    SetQelError(error, kQelNoError);
    if (!Check(row.GetConnectAddress(), m_members.port, error)) {
        return false;
    }
    std::vector<QelFRPersonRow> persons = frStore != nullptr ? frStore->GetFRPersons() : std::vector<QelFRPersonRow>();
    std::stable_sort(persons.begin(), persons.end(),
                     [](const QelFRPersonRow& a, const QelFRPersonRow& b) { return a.personID < b.personID; });
    std::string body = "<Analysis>\r\n\t<FR>\r\n";
    for (const QelFRPersonRow& person : persons) {
        body += FormatText("\t\t<FRItem>\r\n\t\t\t<ID>%d</ID>\r\n\t\t\t<Data>%s</Data>\r\n\t\t</FRItem>\r\n", person.personID,
                           EscapeXmlText(person.featureMap).c_str());
    }
    body += "\t</FR>\r\n</Analysis>\r\n";
    return PostConfiguration(row, error, "QelTovarinAdapter::SetFRData", "/analysis/fr.cgi?method=set", body,
                             kRequestFailedLine);
}
