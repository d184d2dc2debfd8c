#include "device/meta/VDLMetaThermalObject.h"

#include "core/StrList.h"
#include "core/TemperatureColors.h"
#include "entity/ColumnValue.h"

void CVDLMetaThermalObject::Serialize(CSerializationInfo& node) const
{
    node.SetName(GetName());
    node.AddValue("Type", m_type);
    node.AddValue("Name", m_name);
    node.AddValue("EventData", m_eventData);
    node.AddValue("Temperature", m_temperature);
    node.AddValue("UseData", m_useData);
    VDLMetaAddReal(node, "TempMin", m_tempMin);
    VDLMetaAddReal(node, "TempMax", m_tempMax);
    VDLMetaAddReal(node, "TempAvg", m_tempAvg);
}

void CVDLMetaThermalObject::Deserialize(const CSerializationInfo& node)
{
    if (!VDLMetaIsNamed(node, GetName())) {
        return;
    }
    m_type = VDLMetaText(node, "type");
    m_name = VDLMetaText(node, "name");
    m_eventData = VDLMetaText(node, "eventdata");
    m_temperature = VDLMetaText(node, "temperature");
    m_useData = VDLMetaText(node, "usedata");
    m_tempMin = VDLMetaReal(node, "tempmin");
    m_tempMax = VDLMetaReal(node, "tempmax");
    m_tempAvg = VDLMetaReal(node, "tempavg");
    ParseTemperature();
}

void CVDLMetaThermalObject::ParseTemperature()
{
    CStrList pieces;
    pieces.Split(m_temperature, ",");
    m_temperatures.clear();
    m_temperatures.reserve(static_cast<size_t>(pieces.GetCount()));
    double minimum = 1000;
    double maximum = -1000;
    double sum = 0;
    for (const std::string& piece : pieces) {
        double value = CColumnValue::ParseDouble(piece);
        auto index = static_cast<int32_t>(m_temperatures.size());
        if (value > maximum) {
            maximum = value;
            m_maxIndex = index;
        }
        if (value < minimum) {
            minimum = value;
            m_minIndex = index;
        }
        sum += value;
        m_temperatures.push_back(value);
    }
    m_tempMin = minimum;
    m_tempMax = maximum;
    m_tempAvg = m_temperatures.empty() ? 0.0 : sum / static_cast<double>(m_temperatures.size());
}

void CVDLMetaThermalObject::BuildImage(int32_t columns, int32_t rows)
{
    // A grid of no cells or a negative size is no grid of these temperatures.
    if (columns <= 0 || rows <= 0 ||
        static_cast<int64_t>(columns) * rows != static_cast<int64_t>(m_temperatures.size())) {
        return;
    }
    m_image.assign(m_temperatures.size() * 4, 0);
    std::vector<float> temperatures(m_temperatures.begin(), m_temperatures.end());
    MapTemperatureColors(temperatures.data(), static_cast<float>(m_tempMax), static_cast<float>(m_tempMin), columns,
                         rows, m_image.data());
}

std::vector<int32_t> CVDLMetaThermalObject::GetEventValues() const
{
    return CColumnValue::ParseIntList(m_eventData, ",");
}

bool CVDLMetaThermalObject::HasEvent() const
{
    for (int32_t value : GetEventValues()) {
        if (value == 1) {
            return true;
        }
    }
    return false;
}

int CVDLMetaThermalObject::GetUseDataCode() const
{
    return m_useData == "Temperature" ? 2 : 1;
}
