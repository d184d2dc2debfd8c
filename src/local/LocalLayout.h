#pragma once
// The fixed screen layouts of this computer ("FixedLayouts.xml"): a layout divides a video wall into a grid of
// rows and columns, and its cells merge neighbouring grid positions into larger tiles.
//
// In a document a layout is the element "Layout" (numbered repeat k of the root "Layouts" as the k-th layout)
// with LayoutID, Name, Rows, Cols and DefaultStream, then one "Cell" element per cell with LayoutCellID,
// LayoutID, Stream, LeftTop and RightBottom ("column,row", counted from 1). Parse such a file with "Layout"
// and "Cell" listed as repeatable. RegisterLocalEntities files both classes in the entity factory, as
// "Layouts" and "LayoutCells".

#include "local/FileEntity.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLayoutCell : public CFileEntity {
public:
    // A new LayoutCellID from the process-wide ID creator ("LayoutCells"); LayoutID 0; texts empty.
    CLayoutCell();
    CLayoutCell(const CLayoutCell& other) = default;
    ~CLayoutCell() override = default;

    const std::string& GetTableName() const override;
    std::string GetName() const override { return "Cell"; }
    std::string GetDocumentName() const override { return "FixedLayoutCells"; }
    int32_t GetKey() const override { return m_layoutCellID; }
    void SetKey(int32_t key) override { SetLayoutCellID(key); }
    std::vector<CColumnValue> GetColumnValues() const override;
    // Each key present sets its member (numbers: leading digits, 0 when none); absent keys leave it alone.
    void SetColumnValues(const CKeyValueData& record) override;
    // All five members, identifiers included.
    bool CopyColumnValues(CDBEntity& target) const override;

    int32_t GetLayoutCellID() const { return m_layoutCellID; }
    void SetLayoutCellID(int32_t value) { SetProperty("LayoutCellID", m_layoutCellID, value); }
    int32_t GetLayoutID() const { return m_layoutID; }
    void SetLayoutID(int32_t value) { SetProperty("LayoutID", m_layoutID, value); }
    // "High" (any case) for the high-resolution stream, anything else for the low one.
    std::string GetStream() const { return m_stream; }
    void SetStream(const std::string& value) { SetPropertyString("Stream", m_stream, value); }
    std::string GetLeftTop() const { return m_leftTop; }
    void SetLeftTop(const std::string& value) { SetPropertyString("LeftTop", m_leftTop, value); }
    std::string GetRightBottom() const { return m_rightBottom; }
    void SetRightBottom(const std::string& value) { SetPropertyString("RightBottom", m_rightBottom, value); }

private:
    std::string m_stream;
    std::string m_leftTop;
    std::string m_rightBottom;
    int32_t m_layoutCellID;
    int32_t m_layoutID = 0;
};

using LayoutCellPtr = std::shared_ptr<CLayoutCell>;

class CLocalLayout : public CFileEntity {
public:
    CLocalLayout() = default;
    CLocalLayout(const CLocalLayout& other) = default;
    ~CLocalLayout() override = default;

    const std::string& GetTableName() const override;
    std::string GetName() const override { return "Layout"; }
    std::string GetDocumentName() const override { return "FixedLayouts"; }
    int32_t GetKey() const override { return m_layoutID; }
    void SetKey(int32_t key) override { SetLayoutID(key); }
    std::vector<CColumnValue> GetColumnValues() const override;
    // As CLayoutCell's; the cells are not touched.
    void SetColumnValues(const CKeyValueData& record) override;
    // The five plain members; the target keeps its cells.
    bool CopyColumnValues(CDBEntity& target) const override;
    // "%d (%s)" of the channel count and the name after its first "_" (the whole name without one).
    std::string GetDisplayText() const override;

    // The layout's own columns, then its cells: repeats 1..n of "Cell" in the layout's element, each a new
    // cell (with a fresh identifier unless the element gives one) filed under its LayoutCellID; a later cell
    // with the same identifier replaces the earlier one.
    void LoadFromCfg(const CXmlCfg& document, std::string groupPath, uint32_t index) override;
    // The layout's own columns, then the cells in ascending LayoutCellID order as repeats 1, 2, ... of "Cell".
    void SaveToCfg(CXmlCfg& document, std::string groupPath, uint32_t index) override;

    // Channels the layout shows: Rows x Cols when the name has no "-"; otherwise the text after the first "-"
    // (up to a second one) evaluated left to right without precedence, with "+", "-" and "x" ("2x2+1" is 5).
    int32_t GetChannelCount() const;

    int32_t GetLayoutID() const { return m_layoutID; }
    void SetLayoutID(int32_t value) { SetProperty("LayoutID", m_layoutID, value); }
    // The fixed layouts are named "#Fixed#_<rows>x<cols>".
    std::string GetLayoutName() const { return m_name; }
    void SetLayoutName(const std::string& value) { SetPropertyString("Name", m_name, value); }
    int32_t GetRows() const { return m_rows; }
    void SetRows(int32_t value) { SetProperty("Rows", m_rows, value); }
    int32_t GetCols() const { return m_cols; }
    void SetCols(int32_t value) { SetProperty("Cols", m_cols, value); }
    // "High" (any case) for the high-resolution stream, anything else for the low one.
    std::string GetDefaultStream() const { return m_defaultStream; }
    void SetDefaultStream(const std::string& value) { SetPropertyString("DefaultStream", m_defaultStream, value); }

    // The cells by LayoutCellID, ascending.
    const std::map<int32_t, LayoutCellPtr>& GetCells() const { return m_cells; }
    // Files the cell under its LayoutCellID, replacing one with the same identifier.
    void AddCell(const LayoutCellPtr& cell);
    void RemoveAllCells() { m_cells.clear(); }

private:
    std::string m_name;
    int32_t m_rows = 0;
    int32_t m_cols = 0;
    std::string m_defaultStream;
    int32_t m_layoutID = 0;
    std::map<int32_t, LayoutCellPtr> m_cells;
};

using LocalLayoutPtr = std::shared_ptr<CLocalLayout>;

// Files CLocalLayout under "Layouts" and CLayoutCell under "LayoutCells" in the entity factory. The program
// calls it once at start-up, beside the table registrations.
void RegisterLocalEntities();

// The elements a layout document repeats: "Layout" and "Cell".
const std::vector<std::string>& LocalLayoutRepeatTags();
// Every layout of a document parsed with those repeat tags (root "Layouts"), in document order.
std::vector<LocalLayoutPtr> ReadLocalLayouts(const CXmlCfg& document);
