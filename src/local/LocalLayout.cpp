#include "local/LocalLayout.h"

#include "core/TextUtil.h"
#include "core/XmlCfg.h"
#include "data/IDCreater.h"
#include "entity/EntityFactory.h"
#include "entity/KeyValueData.h"

#include <algorithm>
#include <climits>

namespace {

void SetIntIfPresent(const CKeyValueData& record, const char* key, int32_t& member)
{
    if (const std::string* value = record.FindValue(key)) {
        member = CColumnValue::ParseInt(*value);
    }
}

void SetTextIfPresent(const CKeyValueData& record, const char* key, std::string& member)
{
    if (const std::string* value = record.FindValue(key)) {
        member = *value;
    }
}

int64_t ClampToInt32(int64_t value)
{
    return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// The channel-count expression: numbers and the operators "+", "-" and "x" applied left to right as each
// number ends. Any other character ends a number too and combines nothing; an empty number counts 0.
int32_t EvaluateChannelText(const std::string& text)
{
    std::vector<int64_t> values;
    char pending = '\0';
    int64_t number = 0;
    auto endNumber = [&] {
        values.push_back(number);
        number = 0;
        if (values.size() < 2) {
            return;
        }
        if (pending == '+') {
            values[0] = ClampToInt32(values[0] + values[1]);
        } else if (pending == '-') {
            values[0] = ClampToInt32(values[0] - values[1]);
        } else if (pending == 'x') {
            values[0] = ClampToInt32(values[0] * values[1]);
        } else {
            return;
        }
        values.erase(values.begin() + 1);
    };
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
            continue;
        }
        endNumber();
        pending = c;
    }
    endNumber();
    return static_cast<int32_t>(values.front());
}

EntityPtr CreateLocalLayout()
{
    return std::make_shared<CLocalLayout>();
}

EntityPtr CreateLayoutCell()
{
    return std::make_shared<CLayoutCell>();
}

}  // namespace

// ---- CLayoutCell

CLayoutCell::CLayoutCell() : m_layoutCellID(CreateGlobalID("LayoutCells", false)) {}

const std::string& CLayoutCell::GetTableName() const
{
    static const std::string name = "LayoutCells";
    return name;
}

std::vector<CColumnValue> CLayoutCell::GetColumnValues() const
{
    return {
        {"LayoutCellID", CColumnValue::FormatInt(m_layoutCellID), kColumnInt},
        {"LayoutID", CColumnValue::FormatInt(m_layoutID), kColumnInt},
        {"Stream", m_stream, kColumnText},
        {"LeftTop", m_leftTop, kColumnText},
        {"RightBottom", m_rightBottom, kColumnText},
    };
}

void CLayoutCell::SetColumnValues(const CKeyValueData& record)
{
    SetIntIfPresent(record, "layoutcellid", m_layoutCellID);
    SetIntIfPresent(record, "layoutid", m_layoutID);
    SetTextIfPresent(record, "stream", m_stream);
    SetTextIfPresent(record, "lefttop", m_leftTop);
    SetTextIfPresent(record, "rightbottom", m_rightBottom);
}

bool CLayoutCell::CopyColumnValues(CDBEntity& target) const
{
    auto* cell = dynamic_cast<CLayoutCell*>(&target);
    if (cell == nullptr) {
        return false;
    }
    cell->m_stream = m_stream;
    cell->m_leftTop = m_leftTop;
    cell->m_rightBottom = m_rightBottom;
    cell->m_layoutCellID = m_layoutCellID;
    cell->m_layoutID = m_layoutID;
    return true;
}

// ---- CLocalLayout

const std::string& CLocalLayout::GetTableName() const
{
    static const std::string name = "Layouts";
    return name;
}

std::vector<CColumnValue> CLocalLayout::GetColumnValues() const
{
    return {
        {"LayoutID", CColumnValue::FormatInt(m_layoutID), kColumnInt},
        {"Name", m_name, kColumnText},
        {"Rows", CColumnValue::FormatInt(m_rows), kColumnInt},
        {"Cols", CColumnValue::FormatInt(m_cols), kColumnInt},
        {"DefaultStream", m_defaultStream, kColumnText},
    };
}

void CLocalLayout::SetColumnValues(const CKeyValueData& record)
{
    SetIntIfPresent(record, "layoutid", m_layoutID);
    SetTextIfPresent(record, "name", m_name);
    SetIntIfPresent(record, "rows", m_rows);
    SetIntIfPresent(record, "cols", m_cols);
    SetTextIfPresent(record, "defaultstream", m_defaultStream);
}

bool CLocalLayout::CopyColumnValues(CDBEntity& target) const
{
    auto* layout = dynamic_cast<CLocalLayout*>(&target);
    if (layout == nullptr) {
        return false;
    }
    layout->m_layoutID = m_layoutID;
    layout->m_name = m_name;
    layout->m_rows = m_rows;
    layout->m_cols = m_cols;
    layout->m_defaultStream = m_defaultStream;
    return true;
}

std::string CLocalLayout::GetDisplayText() const
{
    size_t underscore = m_name.find('_');
    std::string shortName = underscore == std::string::npos ? m_name : m_name.substr(underscore + 1);
    return FormatText("%d (%s)", GetChannelCount(), shortName.c_str());
}

void CLocalLayout::LoadFromCfg(const CXmlCfg& document, std::string groupPath, uint32_t index)
{
    groupPath = CompleteGroupPath(std::move(groupPath));
    CFileEntity::LoadFromCfg(document, groupPath, index);
    m_cells.clear();
    const std::string elementPath = GetElementPath(groupPath, index);
    const int count = HasCfgPathKey(document, elementPath, "Cell");
    for (int i = 1; i <= count; ++i) {
        auto cell = std::make_shared<CLayoutCell>();
        cell->LoadFromCfg(document, elementPath, static_cast<uint32_t>(i));
        AddCell(cell);
    }
}

void CLocalLayout::SaveToCfg(CXmlCfg& document, std::string groupPath, uint32_t index)
{
    groupPath = CompleteGroupPath(std::move(groupPath));
    CFileEntity::SaveToCfg(document, groupPath, index);
    const std::string elementPath = GetElementPath(groupPath, index);
    uint32_t position = 0;
    for (const auto& [id, cell] : m_cells) {
        cell->SaveToCfg(document, elementPath, ++position);
    }
}

int32_t CLocalLayout::GetChannelCount() const
{
    size_t dash = m_name.find('-');
    if (m_name.empty() || dash == std::string::npos) {
        return static_cast<int32_t>(ClampToInt32(int64_t(m_rows) * m_cols));
    }
    std::string text = m_name.substr(dash + 1);
    return EvaluateChannelText(text.substr(0, text.find('-')));
}

void CLocalLayout::AddCell(const LayoutCellPtr& cell)
{
    if (cell) {
        m_cells[cell->GetLayoutCellID()] = cell;
    }
}

void RegisterLocalEntities()
{
    RegisterEntity("Layouts", CreateLocalLayout);
    RegisterEntity("LayoutCells", CreateLayoutCell);
}

const std::vector<std::string>& LocalLayoutRepeatTags()
{
    static const std::vector<std::string> tags{"Layout", "Cell"};
    return tags;
}

std::vector<LocalLayoutPtr> ReadLocalLayouts(const CXmlCfg& document)
{
    std::vector<LocalLayoutPtr> layouts;
    const int count = HasCfgPathKey(document, "$Layouts$", "Layout");
    for (int k = 1; k <= count; ++k) {
        auto layout = std::make_shared<CLocalLayout>();
        layout->LoadFromCfg(document, std::string(), static_cast<uint32_t>(k));
        layouts.push_back(std::move(layout));
    }
    return layouts;
}
