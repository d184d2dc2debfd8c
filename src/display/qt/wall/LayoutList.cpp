#include "display/qt/wall/LayoutList.h"

#include "core/Log.h"
#include "core/TextUtil.h"
#include "core/MultiLang.h"
#include "core/Tick.h"
#include "core/XmlCfg.h"
#include "display/qt/adapters/DisplayAdapter.h"
#include "display/qt/adapters/OpenGLAdapter.h"
#include "display/qt/adapters/RasterAdapter.h"
#include "display/qt/wall/RectUtil.h"
#include "local/LocalLayout.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The layouts every list knows before a layout file is read.
const char* const kBuiltInLayouts =
    "<Layouts>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_1x1</Name>\r\n\t\t<Rows>1</Rows>\r\n\t\t<Cols>1</Cols>\r\n"
    "\t\t<DefaultStream>High</DefaultStream>\r\n\t</Layout>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_2x2</Name>\r\n\t\t<Rows>2</Rows>\r\n\t\t<Cols>2</Cols>\r\n"
    "\t\t<DefaultStream>High</DefaultStream>\r\n\t</Layout>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_3x3</Name>\r\n\t\t<Rows>3</Rows>\r\n\t\t<Cols>3</Cols>\r\n"
    "\t\t<DefaultStream>High</DefaultStream>\r\n\t</Layout>\r\n"
    "\t<Layout>\r\n\t\t<Name>#Fixed#_4x4</Name>\r\n\t\t<Rows>4</Rows>\r\n\t\t<Cols>4</Cols>\r\n"
    "\t\t<DefaultStream>Low</DefaultStream>\r\n\t</Layout>\r\n"
    // The pop-up video dialogs' wall: one large cell over three fifths of the width, six small ones beside it.
    "\t<Layout>\r\n\t\t<Name>#Fixed#_5x3-1+6</Name>\r\n\t\t<Rows>3</Rows>\r\n\t\t<Cols>5</Cols>\r\n"
    "\t\t<DefaultStream>Low</DefaultStream>\r\n"
    "\t\t<Cell>\r\n\t\t\t<LeftTop>1,1</LeftTop>\r\n\t\t\t<RightBottom>3,3</RightBottom>\r\n"
    "\t\t\t<Stream>High</Stream>\r\n\t\t</Cell>\r\n\t</Layout>\r\n"
    "</Layouts>\r\n";

// The layouts of an XML text or file; false when it does not parse.
bool ReadLayouts(bool fromFile, const char* source, std::vector<LocalLayoutPtr>* layouts)
{
    CXmlCfg document;
    const bool parsed = fromFile ? document.ToCfgCore(source, LocalLayoutRepeatTags())
                                 : document.ToCfg(source, LocalLayoutRepeatTags());
    if (!parsed) {
        return false;
    }
    *layouts = ReadLocalLayouts(document);
    return true;
}

// "column,row" of a layout file: two 1-based numbers; false when either is missing.
bool ParseGridPoint(const std::string& text, int* column, int* row)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 >= text.size()) {
        return false;
    }
    *column = std::atoi(text.c_str());
    *row = std::atoi(text.c_str() + comma + 1);
    return true;
}

}  // namespace

// LayoutRef ---------------------------------------------------------------------------------------------------

void LayoutRef::Set(const std::string& layoutName, int first, int layoutKind)
{
    name = layoutName;
    firstPosition = first;
    kind = layoutKind;
}

void LayoutRef::Set(int textNumber, int first, int layoutKind)
{
    Set(CMultiLang::GetInstance().GetText(textNumber), first, layoutKind);
}

// CCell -------------------------------------------------------------------------------------------------------

void CCell::Reset()
{
    gridIndex = -1;
    master = -1;
    columnSpan = 1;
    rowSpan = 1;
    highStream = 0;
    pictureWidth = 0;
    pictureHeight = 0;
    rect = RECT{};
    zoomed = 0;
    navigator = RECT{};
    zoomOnNavigator = RECT{};
    zoom = RECT{};
    panTiltSpeed = -1;
    marked = 0;
    flagged = 0;
}

void CCell::ClearZoom(bool keep)
{
    if (keep) {
        return;
    }
    pictureWidth = 0;
    pictureHeight = 0;
    zoomed = 0;
    zoomOnNavigator = RECT{};
    zoom = RECT{};
}

void CCell::PlaceNavigator(bool keepShape)
{
    const int w = rect.Width();
    const int h = rect.Height();
    navigator = RECT{rect.right - (w / 16) * 4 - 4, rect.bottom - (h / 16) * 4 - 4, rect.right - 4, rect.bottom - 4};
    SetNavigatorFromZoom(keepShape);
}

void CCell::SetNavigatorFromZoom(bool keepShape)
{
    if (zoom.IsEmpty()) {
        zoomOnNavigator = RECT{};
        return;
    }
    zoomOnNavigator = MapRectToView(zoom, navigator, pictureWidth, pictureHeight, keepShape);
}

void CCell::SetZoomFromNavigator()
{
    zoom = MapRectToPicture(zoomOnNavigator, navigator, pictureWidth, pictureHeight);
}

// Life cycle ----------------------------------------------------------------------------------------------------

CLayoutList::CLayoutList()
{
    for (int i = 0; i < kDisplayChannels; ++i) {
        m_channels[i].index = i;
    }
    ResetState();
}

CLayoutList::~CLayoutList()
{
    // A derived list has closed itself already; this closes what the base holds.
    CLayoutList::Close();
}

void CLayoutList::ResetState()
{
    m_window = nullptr;
    m_windowAlive = false;
    m_client = RECT{};
    m_firstPosition = 0;
    m_selectedPosition = 0;
    m_rows = 0;
    m_columns = 0;
    m_cellCount = 0;
    m_cells.reset();
    m_cellTable.fill(nullptr);
    for (std::atomic<int>& entry : m_positions) {
        entry = -1;
    }
    m_frame = FrameLook();
    m_background = 0xFF202020;
    m_options = 26;
    m_keepAspectDefault = 0;
    m_showSelection = 0;
    m_adapterChoice = AdapterChoice::Automatic;
    m_cellFrames = true;
    m_barPressChannel = -1;
    std::lock_guard guard(m_viewLock);
    m_pointer = PointerState();
}

int CLayoutList::CreateD3D(const char* name)
{
    if (m_adapterChoice == AdapterChoice::OpenGL) {
        auto gl = std::make_shared<COpenGLAdapter>();
        if (gl->CreateD3(m_window, m_background, name, -1)) {
            m_d3 = gl;
            return 1;
        }
        WriteLogLevel(ZEM_LOG_SITE("CLayoutList::CreateD3D"), 1,
                      "m_d3->CreateD3 with OpenGL failed.. it will retry with the raster adapter.\r\n");
    }
    m_d3 = CreateDisplayAdapter(m_window, m_background, name, m_adapterChoice != AdapterChoice::Automatic);
    return m_d3 ? 1 : 0;
}

int CLayoutList::Open(QWidget* window, const char* name)
{
    m_window = window;
    if (window) {
        m_client = RECT{0, 0, window->width(), window->height()};
    }
    if (!window || !CreateD3D(name)) {
        WriteLogLevel(ZEM_LOG_SITE("CLayoutList::Open"), 1, "CreateD3D failed..\r\n");
        m_window = nullptr;
        return 0;
    }
    m_windowAlive = true;
    m_d3->CreateFonts("Arial", 15);
    {
        CScopedLock guard(m_listLock);
        for (auto& [number, icon] : m_icons) {
            if (D3D::ICON* handle = m_d3->CreateIcon(icon.path.c_str())) {
                icon.handle = handle;
            }
        }
    }
    for (int i = 0; i < kDisplayChannels; ++i) {
        CDisplayChannel& channel = m_channels[i];
        CScopedLock guard(channel.section);
        channel.owner = this;
        channel.adapterChannel = m_d3->CreateChannel(i);
    }
    m_layoutsC.clear();
    if (ReadLayouts(false, kBuiltInLayouts, &m_layoutsA)) {
        m_layoutsC = m_layoutsA;
    }
    SelectLayout(kSingleCellLayout, 0);
    Relayout();
    return 1;
}

void CLayoutList::Close()
{
    if (m_d3) {
        for (CDisplayChannel& channel : m_channels) {
            CScopedLock picture(channel.pictureLock);
            CScopedLock guard(channel.section);
            m_d3->DestroyChannel(channel.adapterChannel);
            channel.adapterChannel = nullptr;
        }
        {
            CScopedLock guard(m_listLock);
            for (auto& [number, icon] : m_icons) {
                if (icon.handle) {
                    m_d3->DestroyIcon(icon.handle);
                    icon.handle = nullptr;
                }
            }
        }
        m_d3->Destroy();
        m_d3.reset();
    }
    for (CDisplayChannel& channel : m_channels) {
        CScopedLock guard(channel.section);
        channel.cell = -1;
    }
    ResetState();
}

void CLayoutList::OnChannelDrawn(int) {}

int CLayoutList::Relayout()
{
    if (!m_d3 || !m_d3->IsCreated()) {
        return 0;
    }
    if (m_window) {
        m_client = RECT{0, 0, m_window->width(), m_window->height()};
    }
    m_d3->Resize(m_window, m_client, m_background);
    return SelectLayout(m_current.name, m_current.firstPosition);
}

RECT CLayoutList::GetClientRect() const
{
    return m_client;
}

void CLayoutList::SetCaptionFontSize(int size)
{
    if (size == m_captionFontSize) {
        return;
    }
    if (m_d3) {
        m_d3->SetCaptionFont("Arial", size, 1);
    }
    m_captionFontSize = size;
}

int CLayoutList::RegisterIcon(int number, const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    CScopedLock guard(m_listLock);
    m_icons[number].path = path;
    return 1;
}

D3D::ICON* CLayoutList::GetIcon(int number)
{
    CScopedLock guard(m_listLock);
    return m_icons[number].handle;
}

// Layouts ---------------------------------------------------------------------------------------------------------

int CLayoutList::LoadLayoutFiles(const char* fileA, const char* fileB)
{
    m_layoutsC.clear();
    if (fileA && ReadLayouts(true, fileA, &m_layoutsA)) {
        m_layoutsC = m_layoutsA;
    }
    if (fileB && ReadLayouts(true, fileB, &m_layoutsB)) {
        m_layoutsC = m_layoutsB;
    }
    return 1;
}

int CLayoutList::FindLayout(const std::string& name) const
{
    for (size_t n = 0; n < m_layoutsC.size(); ++n) {
        if (EqualsNoCase(m_layoutsC[n]->GetLayoutName(), name)) {
            return static_cast<int>(n);
        }
    }
    return -1;
}

int CLayoutList::BuildCells(int layoutIndex, int first)
{
    if (layoutIndex < 0 || static_cast<size_t>(layoutIndex) >= m_layoutsC.size()) {
        return 0;
    }
    const CLocalLayout& layout = *m_layoutsC[static_cast<size_t>(layoutIndex)];
    const int rows = layout.GetRows();
    const int columns = layout.GetCols();
    const bool high = EqualsNoCase(layout.GetDefaultStream(), "High");
    if (rows < 1 || columns < 1 || first < 0 || first >= kDisplayPositions) {
        return 0;
    }
    // The grid is bounded so that a hostile file cannot make the list allocate without limit.
    if (static_cast<int64_t>(rows) * columns > 10000) {
        WriteLogLevel(ZEM_LOG_SITE("CLayoutList::BuildCells"), 1, "ERROR - Layout of %dx%d refused..\r\n", rows,
                      columns);
        return 0;
    }

    CustomGrid grid;
    grid.rows = rows;
    grid.columns = columns;
    grid.defaultStream = high ? 0 : 1;
    for (const auto& [id, cell] : layout.GetCells()) {
        GridSpan span;
        // A cell naming a square outside the grid is ignored (MergeGrid): it could only write outside it.
        if (!ParseGridPoint(cell->GetLeftTop(), &span.left, &span.top) ||
            !ParseGridPoint(cell->GetRightBottom(), &span.right, &span.bottom)) {
            continue;
        }
        // The file counts from 1.
        --span.left;
        --span.top;
        --span.right;
        --span.bottom;
        span.stream = EqualsNoCase(cell->GetStream(), "High") ? 0 : 1;
        grid.spans.push_back(span);
    }
    return InstallGrid(grid, first);
}

int CLayoutList::InstallGrid(const CustomGrid& grid, int first)
{
    if (first < 0 || first >= kDisplayPositions) {
        return 0;
    }
    std::vector<GridSquare> merged = MergeGrid(grid);
    if (merged.empty()) {
        return 0;
    }
    for (int k = 0; k < m_cellCount && m_cellTable[k]; ++k) {
        const int channel = m_positions[(m_firstPosition + k) % kDisplayPositions];
        if (channel >= 0) {
            CScopedLock guard(m_channels[channel].section);
            m_channels[channel].cell = -1;
        }
    }
    m_cells.reset();
    m_rows = 0;
    m_columns = 0;
    m_cellCount = 0;
    m_cellTable.fill(nullptr);

    const int squares = static_cast<int>(merged.size());
    auto cells = std::make_unique<CCell[]>(squares);
    for (int g = 0; g < squares; ++g) {
        cells[g].gridIndex = g;
        cells[g].master = merged[g].master;
        cells[g].columnSpan = merged[g].columnSpan;
        cells[g].rowSpan = merged[g].rowSpan;
        cells[g].highStream = merged[g].highStream;
    }
    int count = 0;
    for (int g = 0; g < squares && count < kDisplayCells; ++g) {
        if (cells[g].master == g) {
            cells[g].master = count;
            m_cellTable[count++] = &cells[g];
        }
    }
    // Cell k shows position (first + k) mod 100, also past position 99, so that every cell of a page has
    // its adapter cell and its channel.
    for (int k = 0; k < count; ++k) {
        const int channel = m_positions[(first + k) % kDisplayPositions];
        if (channel >= 0) {
            CScopedLock guard(m_channels[channel].section);
            m_channels[channel].cell = k;
        }
        m_cellTable[k]->handle = m_d3 ? m_d3->GetCell(k) : nullptr;
    }
    m_cells = std::move(cells);
    m_rows = grid.rows;
    m_columns = grid.columns;
    m_cellCount = count;
    m_firstPosition = first;
    return 1;
}

int CLayoutList::RecalcCellRects()
{
    if (m_rows == 0 || m_columns == 0) {
        return 0;
    }
    const int w = m_client.Width() / m_columns;
    const int h = m_client.Height() / m_rows;
    for (int k = 0; k < m_cellCount; ++k) {
        CCell& cell = *m_cellTable[k];
        const int g = cell.gridIndex;
        RECT r;
        r.left = m_client.left + w * (g % m_columns);
        r.top = m_client.top + h * (g / m_columns);
        r.right = r.left + w * cell.columnSpan;
        r.bottom = r.top + h * cell.rowSpan;
        const int channel = m_positions[(m_firstPosition + k) % kDisplayPositions];
        if (channel >= 0) {
            CScopedLock section(m_channels[channel].section);
            cell.pictureWidth = m_channels[channel].pictureWidth;
            cell.pictureHeight = m_channels[channel].pictureHeight;
        }
        {
            std::lock_guard guard(m_viewLock);
            cell.rect = r;
            cell.PlaceNavigator(true);
        }
        if (m_d3) {
            m_d3->SetCellRect(cell.handle, r);
            if (channel >= 0) {
                m_d3->ResetChannelOutput(m_channels[channel].adapterChannel, r);
            }
        }
    }
    return 1;
}

int CLayoutList::SelectLayout(const std::string& name, int first)
{
    if (!m_d3) {
        return 0;
    }
    const int index = FindLayout(name);
    if (index < 0) {
        return 0;
    }
    if (!(m_cellCount == 1 && IsSingleCellView())) {
        m_previous = m_current;
        m_previousCellCount = m_cellCount;
    }
    if (!BuildCells(index, first) || !RecalcCellRects()) {
        return 0;
    }
    m_d3->ClearVideoLayer(nullptr, m_background);
    m_current.Set(name, first, 0);
    const int before = m_selectedPosition;
    int selected = before;
    if (IsSingleCellView()) {
        selected = first;
    } else if (selected != 0 && selected >= m_cellCount) {
        selected = 0;
    }
    if (selected != before) {
        m_selectedPosition = selected;
        ClearMultiSelection();
        NotifyOwner(kSelectionChanged, 0, 0);
    }
    NotifyOwner(kLayoutSelected, before, 0);
    return 1;
}

int CLayoutList::IsSingleCellView() const
{
    return EqualsNoCase(m_current.name, kSingleCellLayout) && !m_previous.name.empty() &&
                   !EqualsNoCase(m_previous.name, kSingleCellLayout)
               ? 1
               : 0;
}

CCell* CLayoutList::GetCell(int cell) const
{
    return cell >= 0 && cell < kDisplayCells ? m_cellTable[cell] : nullptr;
}

int CLayoutList::SetZoomMode(int on)
{
    std::lock_guard guard(m_viewLock);
    if (!on) {
        for (int k = 0; k < m_cellCount; ++k) {
            CCell& cell = *m_cellTable[k];
            cell.zoomed = 0;
            cell.zoom = RECT{};
            cell.zoomOnNavigator = RECT{};
        }
    }
    m_pointer.zoomMode = on;
    return 1;
}

// Positions and cells -----------------------------------------------------------------------------------------------

int CLayoutList::HitTestCell(int x, int y) const
{
    for (int k = 0; k < m_cellCount && m_cellTable[k]; ++k) {
        const RECT& r = m_cellTable[k]->rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return k + m_firstPosition < kDisplayPositions ? k + m_firstPosition : -1;
        }
    }
    return -1;
}

int CLayoutList::GetChannelAtPosition(int position) const
{
    return position >= 0 && position < kDisplayPositions ? m_positions[position].load() : -1;
}

int CLayoutList::GetCellOfPosition(int position) const
{
    const int channel = GetChannelAtPosition(position);
    if (channel < 0) {
        return -1;
    }
    CScopedLock guard(m_channels[channel].section);
    return m_channels[channel].cell;
}

int CLayoutList::GetPositionOfCell(int cell) const
{
    if (cell < 0 || cell >= kDisplayCells || cell + m_firstPosition >= kDisplayPositions) {
        return -1;
    }
    return cell + m_firstPosition;
}

int CLayoutList::GetChannelOfCell(int cell) const
{
    if (cell < 0 || cell >= kDisplayCells) {
        return -1;
    }
    return m_positions[(cell + m_firstPosition) % kDisplayPositions];
}

void CLayoutList::ToggleChannelMark(int cell)
{
    if (cell < 0) {
        return;
    }
    int channel = -1;
    const int position = cell + GetFirstPosition();
    // The marks the program shows have two states.
    if (position < kDisplayPositions && GetPositionInfo(position, &channel, nullptr, nullptr) && GetCheckBox(channel)) {
        SetCheckBoxState(channel, (GetCheckBoxState(channel) + 1) % 2);
    }
}

void CLayoutList::SetHoverPoint(POINT point)
{
    std::lock_guard guard(m_viewLock);
    m_pointer.lastMovePoint = point;
}

CCell* CLayoutList::GetChannelCell(int channel) const
{
    if (!ValidChannel(channel)) {
        return nullptr;
    }
    int cell;
    {
        CScopedLock section(m_channels[channel].section);
        cell = m_channels[channel].cell;
    }
    return GetCell(cell);
}

int CLayoutList::ClearMultiSelection()
{
    int k = 0;
    for (; k < m_cellCount && m_cellTable[k]; ++k) {
        m_cellTable[k]->marked = 0;
    }
    return k;
}

// Selection, frames and notifications --------------------------------------------------------------------------------

void CLayoutList::SelectCell(int position, int modifier)
{
    const int previous = m_selectedPosition;
    if (position == previous) {
        return;
    }
    m_selectedPosition = position;
    if (modifier == 0) {
        ClearMultiSelection();
    } else {
        const int from = previous - m_firstPosition;
        const int to = position - m_firstPosition;
        if (from >= 0 && from < kDisplayCells) {
            if (modifier == 1) {
                if (CCell* cell = GetCell(from)) {
                    cell->marked = 1;
                }
            } else if (modifier == 2 && to >= 0 && to < kDisplayCells) {
                const int step = to > from ? 1 : -1;
                for (int k = from; k != to; k += step) {
                    if (CCell* cell = GetCell(k)) {
                        cell->marked = 1;
                    }
                }
            }
        }
    }
    NotifyOwner(kSelectionChanged, 0, 0);
}

void CLayoutList::DrawCellFrame(int cell, int state, int selectedCell)
{
    ViewSnapshot view;
    TakeViewSnapshot(view);
    DrawCellFrameIn(view, cell, state, selectedCell);
}

void CLayoutList::TakeViewSnapshot(ViewSnapshot& view) const
{
    std::lock_guard guard(m_viewLock);
    view.pointer = m_pointer;
    for (int k = 0; k < m_cellCount && m_cellTable[k]; ++k) {
        const CCell& cell = *m_cellTable[k];
        view.cells[k] = CellView{cell.zoomed, cell.zoom, cell.navigator, cell.zoomOnNavigator};
    }
}

void CLayoutList::DrawCellFrameIn(const ViewSnapshot& view, int cell, int state, int selectedCell)
{
    CCell* c = GetCell(cell);
    if (!m_cellFrames || !c || !m_d3) {
        return;
    }
    IDirect3D& d3 = *m_d3;
    const PointerState& p = view.pointer;
    constexpr uint32_t kDragColour = 0xFFFF0000;
    if (p.zoomMode) {
        if (p.buttonHeld && p.zoomCell == cell && !p.dragRect.IsEmpty()) {
            d3.DrawRectangle(p.dragRect, kDragColour, 1);
        }
        if (!view.cells[cell].zoomOnNavigator.IsEmpty()) {
            d3.DrawRectangle(view.cells[cell].zoomOnNavigator, kDragColour, 1);
        }
    } else if (p.areaDrawMode && p.buttonHeld && p.areaCell == cell && !p.dragRect.IsEmpty()) {
        d3.DrawRectangle(p.dragRect, kDragColour, 1);
    }
    const FrameLook look = m_frame;
    const uint32_t opaque = 0xFF000000;
    const bool blinkOn = (TickMs() / 500) % 2 == 1;
    uint32_t colour = look.normal | opaque;
    int width = look.width;
    switch (state) {
    case 0:
        break;
    case 1:
        colour = (blinkOn ? look.normal : look.alert) | opaque;
        width += 1;
        break;
    case 2:
        if (m_showSelection || IsSingleCellView()) {
            colour = look.selected | opaque;
        }
        break;
    case 3:
        colour = look.marked | opaque;
        break;
    case 4:
        colour = look.alert | opaque;
        width += 1;
        break;
    case 5:
        colour = (blinkOn ? (cell == selectedCell ? look.selected : look.normal) : look.alert) | opaque;
        break;
    default:
        return;
    }
    const RECT r = c->rect;
    d3.DrawRectangle(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, colour, width);
}

void CLayoutList::SetCellTag(int cell, int value)
{
    if (CCell* c = GetCell(cell)) {
        c->flagged = value;
    }
}

void CLayoutList::SetNotifyCallback(LayoutNotifyCallback callback, void* user)
{
    std::lock_guard guard(m_notifyLock);
    m_notify = callback;
    m_notifyUser = user;
}

bool CLayoutList::NotifyTarget(LayoutNotifyCallback* callback, void** user) const
{
    std::lock_guard guard(m_notifyLock);
    *callback = m_notify;
    *user = m_notifyUser;
    return m_notify != nullptr;
}

void CLayoutList::SetPanTiltCallback(PanTiltCallback callback, void* user)
{
    m_panTilt = callback;
    m_panTiltUser = user;
}

PanTiltCallback CLayoutList::GetPanTiltCallback(void** user) const
{
    if (user) {
        *user = m_panTiltUser;
    }
    return m_panTilt;
}

void CLayoutList::SetSwapCallback(SwapCallback callback, void* user)
{
    m_swap = callback;
    m_swapUser = user;
}

void CLayoutList::SelectedSource(int* channel, int* cell, int* position, std::string* source)
{
    const int selected = m_selectedPosition;
    *position = selected >= 0 && selected < kDisplayPositions ? selected : -1;
    *channel = GetChannelAtPosition(*position);
    *cell = -1;
    source->clear();
    if (*channel >= 0) {
        CDisplayChannel& c = m_channels[*channel];
        CScopedLock guard(c.section);
        *cell = c.cell;
        *source = c.source;
    }
}

void CLayoutList::NotifyOwner(uint32_t code, int64_t a, int64_t b)
{
    LayoutNotifyCallback callback;
    void* user;
    if (!NotifyTarget(&callback, &user)) {
        return;
    }
    int channel;
    int cell;
    int position;
    std::string source;
    SelectedSource(&channel, &cell, &position, &source);
    callback(channel, cell, position, source, code, a, b, user);
}

void CLayoutList::SendGuiCommand(int cell, int command, int64_t a, int64_t b)
{
    LayoutNotifyCallback callback;
    void* user;
    if (!NotifyTarget(&callback, &user)) {
        return;
    }
    int channel;
    int ownCell;
    int position;
    std::string source;
    SelectedSource(&channel, &ownCell, &position, &source);
    callback(channel, cell, position, source, static_cast<uint32_t>(command), a, b, user);
}

// Pointer operations ------------------------------------------------------------------------------------------------

void CLayoutList::ZoomButtonDown(POINT point, int cell)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    CCell* c = GetCell(cell);
    if (!p.zoomMode || !c) {
        return;
    }
    p.zoomCell = cell;
    if (c->zoomed) {
        p.pressInNavigator = PointInRect(c->navigator, point) ? 1 : 0;
    } else if (c->pictureWidth > 0 && c->pictureHeight > 0) {
        p.dragRect = RECT{point.x, point.y, point.x, point.y};
    }
}

void CLayoutList::ZoomMouseMove(POINT point, int cell)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    if (!p.zoomMode || !p.buttonHeld || point == p.lastPoint) {
        return;
    }
    CCell* c = GetCell(cell);
    if (!c || cell != p.zoomCell || (c->pictureWidth == 0 && c->pictureHeight == 0)) {
        return;
    }
    const RECT& r = c->rect;
    if (c->zoomed) {
        // The view pans after any press on the zoomed cell; a press on the mini-map pans only while the pointer
        // stays on it.
        const int selectedChannel = GetChannelAtPosition(m_selectedPosition);
        if (selectedChannel < 0 || GetChannelOfCell(cell) != selectedChannel) {
            return;
        }
        if (p.pressInNavigator && !PointInRect(c->navigator, point)) {
            p.zoomCell = -1;
            return;
        }
        const int dx = point.x - p.lastPoint.x;
        const int dy = point.y - p.lastPoint.y;
        RECT moved{c->zoomOnNavigator.left + dx, c->zoomOnNavigator.top + dy, c->zoomOnNavigator.right + dx,
                   c->zoomOnNavigator.bottom + dy};
        if (IsRectInside(moved, c->navigator)) {
            c->zoomOnNavigator = moved;
            c->SetZoomFromNavigator();
        }
        return;
    }
    p.dragRect = ClampRectInto(Spanned(p.pressPoint, point), r);
}

void CLayoutList::ZoomButtonUp(POINT, int)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    // The release belongs to the cell the press made the zoom cell, wherever the pointer is now.
    CCell* c = GetCell(p.zoomCell);
    if (!p.zoomMode || !p.buttonHeld || !c || (c->pictureWidth == 0 && c->pictureHeight == 0)) {
        return;
    }
    if (!c->zoomed && !p.dragRect.IsEmpty()) {
        const RECT zoom = MapRectToPicture(p.dragRect, c->rect, c->pictureWidth, c->pictureHeight);
        if (!zoom.IsEmpty()) {
            c->zoom = zoom;
            c->SetNavigatorFromZoom(true);
            c->SetZoomFromNavigator();
            c->zoomed = 1;
        }
        p.dragRect = RECT{};
    }
    p.zoomCell = -1;
}

void CLayoutList::ResetCellZoom(int cell)
{
    std::lock_guard guard(m_viewLock);
    if (CCell* c = GetCell(cell)) {
        c->zoomed = 0;
        c->zoom = RECT{};
        c->zoomOnNavigator = RECT{};
    }
}

bool CLayoutList::IsInZoomMiniMap(POINT point, int position)
{
    if (position < 0 || position >= kDisplayPositions) {
        return false;
    }
    const int channel = GetChannelAtPosition(position);
    if (channel < 0) {
        return false;
    }
    const CCell* c = GetChannelCell(channel);
    std::lock_guard guard(m_viewLock);
    return c && c->zoomed && PointInRect(c->navigator, point);
}

void CLayoutList::RectSelectButtonDown(POINT point, int cell)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    const CCell* c = GetCell(cell);
    if (!p.areaDrawMode || !c) {
        return;
    }
    p.areaCell = cell;
    if (c->pictureWidth > 0 && c->pictureHeight > 0) {
        p.drawnArea = RECT{};
        p.dragRect = RECT{point.x, point.y, point.x, point.y};
    }
}

void CLayoutList::RectSelectMouseMove(POINT point, int cell)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    const CCell* c = GetCell(p.areaCell);
    if (p.areaDrawMode && (cell >= 0 || p.areaCell >= 0) && c && p.buttonHeld && !(point == p.lastPoint) &&
        (c->pictureWidth > 0 || c->pictureHeight > 0)) {
        p.dragRect = ClampRectInto(Spanned(p.pressPoint, point), c->rect);
    }
}

void CLayoutList::RectSelectButtonUp(POINT, int cell)
{
    std::lock_guard guard(m_viewLock);
    PointerState& p = m_pointer;
    const CCell* c = GetCell(p.areaCell);
    if (p.areaDrawMode && (cell >= 0 || p.areaCell >= 0) && c && p.buttonHeld &&
        (c->pictureWidth > 0 || c->pictureHeight > 0) && !p.dragRect.IsEmpty()) {
        p.drawnArea = MapRectToPictureFree(p.dragRect, c->rect, c->pictureWidth, c->pictureHeight);
    }
}

void CLayoutList::SwapButtonDown(POINT, int cell)
{
    std::lock_guard guard(m_viewLock);
    if (m_pointer.cellSwapMode && cell >= 0) {
        m_pointer.swapSourceCell = cell;
    }
}

void CLayoutList::SwapButtonUp(POINT, int cell, int position)
{
    int source;
    bool held;
    {
        std::lock_guard guard(m_viewLock);
        const PointerState& p = m_pointer;
        if (!p.cellSwapMode || position < 0 || p.swapSourceCell < 0) {
            return;  // released between cells: the source stays
        }
        source = p.swapSourceCell;
        held = p.buttonHeld != 0;
    }
    if (!held && cell != source) {
        return;
    }
    {
        std::lock_guard guard(m_viewLock);
        m_pointer.swapSourceCell = -1;
    }
    if (cell == source || !m_swap) {
        return;
    }
    // One end by its cell: its channel and camera; none when the cell shows no channel.
    auto describe = [this](int c) -> std::unique_ptr<CDispSwitch> {
        const int channel = GetChannelOfCell(c);
        if (channel < 0) {
            return nullptr;
        }
        const int first = c + GetFirstPosition();
        return std::make_unique<CDispSwitch>(channel, c, first < kDisplayPositions ? first : -1,
                                             m_channels[channel].GetSourceString());
    };
    std::unique_ptr<CDispSwitch> from = describe(source);
    std::unique_ptr<CDispSwitch> to =
        cell >= 0 ? describe(cell) : std::make_unique<CDispSwitch>(-1, -1, position, std::string());
    if (from && to) {
        m_swap(std::move(from), std::move(to), m_swapUser);
    }
}

uint64_t CLayoutList::TickMs() const
{
    return m_tickMs ? m_tickMs() : GetTickCount64();
}

int64_t CLayoutList::NowSeconds() const
{
    if (m_nowSeconds) {
        return m_nowSeconds();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void CLayoutList::SetClock(std::function<uint64_t()> tickMs, std::function<int64_t()> nowSeconds)
{
    m_tickMs = std::move(tickMs);
    m_nowSeconds = std::move(nowSeconds);
}
