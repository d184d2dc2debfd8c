#pragma once
// One measurement of a thermal item ("Object"): per-cell event flags and temperatures over the grid of
// the item's region, their minimum, maximum and mean, and a false-colour picture of the temperatures.

#include "device/meta/VDLMetaData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CVDLMetaThermalObject : public CSerializable {
public:
    std::string GetName() const override { return "Object"; }
    // The picture, the parsed temperatures and the two indexes are not written.
    void Serialize(CSerializationInfo& node) const override;
    // Reads the values, then ParseTemperature replaces the TempMin, TempMax and TempAvg that were read.
    void Deserialize(const CSerializationInfo& node) override;

    const std::string& GetType() const { return m_type; }
    void SetType(std::string type) { m_type = std::move(type); }
    const std::string& GetObjectName() const { return m_name; }
    void SetObjectName(std::string name) { m_name = std::move(name); }
    // Comma-separated integers, one per grid cell in row-major order; 1 marks a cell in event.
    const std::string& GetEventData() const { return m_eventData; }
    void SetEventData(std::string text) { m_eventData = std::move(text); }
    // Comma-separated temperatures, one per grid cell in row-major order.
    const std::string& GetTemperature() const { return m_temperature; }
    void SetTemperature(std::string text) { m_temperature = std::move(text); }
    // "Temperature" (exact case): the overlay shows temperatures; anything else: the event values.
    const std::string& GetUseData() const { return m_useData; }
    void SetUseData(std::string text) { m_useData = std::move(text); }
    double GetTempMin() const { return m_tempMin; }
    void SetTempMin(double value) { m_tempMin = value; }
    double GetTempMax() const { return m_tempMax; }
    void SetTempMax(double value) { m_tempMax = value; }
    double GetTempAvg() const { return m_tempAvg; }
    void SetTempAvg(double value) { m_tempAvg = value; }
    // Positions in the temperature list of TempMax and TempMin.
    int32_t GetMaxIndex() const { return m_maxIndex; }
    void SetMaxIndex(int32_t index) { m_maxIndex = index; }
    int32_t GetMinIndex() const { return m_minIndex; }
    void SetMinIndex(int32_t index) { m_minIndex = index; }
    // Temperature parsed by ParseTemperature.
    const std::vector<double>& GetTemperatures() const { return m_temperatures; }
    // Built by BuildImage: 4 bytes a cell (blue, green, red, 255) in the order of the temperatures.
    const std::vector<uint8_t>& GetImage() const { return m_image; }

    // Splits Temperature at "," (empty pieces skipped) into the temperature list, then sets TempMin,
    // TempMax (from running values 1000 and -1000, so an empty list gives 1000 and -1000), their first
    // positions, and TempAvg (0 for an empty list).
    void ParseTemperature();
    // When the grid of columns x rows cells has exactly one cell per temperature: a zeroed picture of 4
    // bytes a cell, coloured on the scale from TempMin to TempMax (left zero when that range is empty).
    // Otherwise the picture stays as it was.
    void BuildImage(int32_t columns, int32_t rows);
    // EventData split like Temperature, each piece read as an integer.
    std::vector<int32_t> GetEventValues() const;
    bool HasEvent() const;  // any event value is 1
    int GetUseDataCode() const;  // 2 for UseData "Temperature", else 1

private:
    std::string m_type;
    std::string m_name;
    std::string m_eventData;
    std::string m_temperature;
    std::string m_useData;
    double m_tempMin = 0;
    double m_tempMax = 0;
    double m_tempAvg = 0;
    std::vector<uint8_t> m_image;
    std::vector<double> m_temperatures;
    int32_t m_maxIndex = 0;
    int32_t m_minIndex = 0;
};
