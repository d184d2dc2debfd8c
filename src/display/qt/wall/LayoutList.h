#pragma once
// The tile engine of one video wall window: the display adapter, the layouts that can be shown, the cells of
// the layout on screen and 100 display channels. Three numberings meet here:
// - a display channel (0-99) is a source slot; video, captions, overlays and status are addressed by channel;
// - a position (0-99) is a place in the wall's running order; the position table maps it to a channel;
// - a cell is a rectangle of the current layout; cell k shows position (first position + k) mod 100.
// Every operation refuses numbers outside 0-99 without effect.
//
// Threads: the owner window admits its callers through its access gate (CD3Display). Layout state (cells,
// positions, the first position) changes only while the owner holds the gate exclusively; the render pass,
// players and the input handlers enter it shared. Inside the list:
// - the list lock guards the source map, the camera-name map and the icon table;
// - each channel's picture lock and section (DisplayChannel.h);
// - the view lock guards the owner's pointer and editing state and the zoom of the cells: the user-interface
//   thread writes them under it, the render pass copies them under it. It is taken last, alone.
// Order: the list lock or a picture lock may be held when a channel section is entered, never the reverse;
// the list lock and a picture lock are never held together.

#include "core/Lock.h"
#include "display/Direct3D.h"
#include "display/qt/wall/CellTools.h"
#include "display/qt/wall/DisplayChannel.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;
class IDataStore;
class CLocalLayout;

constexpr int kDisplayChannels = 100;
constexpr int kDisplayPositions = 100;
constexpr int kDisplayCells = 100;

// Notification codes of the layout list.
constexpr uint32_t kLayoutSelected = 0x80000001;
constexpr uint32_t kSelectionChanged = 0x80000002;
constexpr uint32_t kChannelAssigned = 0x80000005;
constexpr uint32_t kAfterRender = 0x80000006;
constexpr uint32_t kAfterChannelRender = 0x80000007;

// The single-cell layout a double-click switches to.
inline constexpr const char* kSingleCellLayout = "#Fixed#_1x1";

// A layout shown on the wall: its name, first position and kind.
struct LayoutRef {
    std::string name;
    int firstPosition = 0;
    int kind = 0;

    void Set(const std::string& layoutName, int first, int layoutKind);
    // A numbered text of the language files names the layout.
    void Set(int textNumber, int first, int layoutKind);
};

// One cell of the current layout (one grid square while the cells are built).
class CCell {
public:
    CCell() = default;
    virtual ~CCell() = default;
    CCell(const CCell&) = delete;
    CCell& operator=(const CCell&) = delete;

    // The defaults of a new cell; the pan-tilt command stays.
    void Reset();
    // Unless `keep`: picture size 0, not zoomed, both zoom rectangles empty.
    void ClearZoom(bool keep);
    // The navigator box from the cell rectangle, then the zoom rectangle on it.
    void PlaceNavigator(bool keepShape);
    void SetNavigatorFromZoom(bool keepShape);
    void SetZoomFromNavigator();

    int gridIndex = -1;
    int master = -1;  // while building: the covering square; then the visible cell's number
    int columnSpan = 1;
    int rowSpan = 1;
    int highStream = 0;
    std::atomic<int> pictureWidth{0};
    std::atomic<int> pictureHeight{0};
    RECT rect;
    // Zoom: the view lock guards these four.
    int zoomed = 0;
    RECT navigator;
    RECT zoomOnNavigator;
    RECT zoom;  // picture coordinates
    std::string panTiltCommand;
    int panTiltSpeed = -1;
    std::atomic<int> marked{0};
    std::atomic<int> flagged{0};
    D3D::CELL* handle = nullptr;
};

// The owner's pointer and editing state. The user-interface thread writes it under the view lock.
struct PointerState {
    int buttonHeld = 0;
    POINT pressPoint;
    POINT lastPoint;
    POINT lastMovePoint;
    int zoomMode = 0;
    int zoomCell = -1;
    RECT dragRect;
    int pressInNavigator = 0;
    int guideMode = 0;  // 0 off, 1 from the press point, 2 from the centre of the selected cell
    int guideCell = -1;
    POINT guideStart;
    POINT guideCurrent;
    int areaDrawMode = 0;
    int areaCell = -1;
    RECT drawnArea;  // picture coordinates
    int roiEditMode = 0;
    int areaEditMode = 0;
    int lineEditMode = 0;
    int lineEditSubMode = 1;  // 1 select, 2 draw, 3 edit
    int lineEditCell = -1;
    int lineExcluded = -1;  // a line the hit test skips
    // The edit anchor the region, area and line editors share: the last point a drag was applied at.
    POINT editAnchor;
    int cellSwapMode = 0;
    int swapSourceCell = -1;
    // Fisheye drag: the cell and channel it started on, the press point and the point the view follows.
    int fisheyeCell = -1;
    int fisheyeChannel = -1;
    POINT fisheyePress;
    POINT fisheyeCurrent;
    int pendingChoiceIndex = -1;
    std::string pendingChoiceName;
    // The overlay being edited (-1: none) and the drawing feedback the render pass shows.
    int roiEditCell = -1;
    int roiEditChannel = -1;
    int roiEditSlot = -1;
    int roiEditCount = 0;
    int roiEditStep = 0;
    std::vector<POINT> roiEditPoints;
    int lineEditChannel = -1;
    int lineEditSlot = -1;
    int areaEditChannel = -1;
    int areaEditSlot = -1;
    int areaDragCell = -1;
    int areaDragStep = 0;
    int areaDragLive = 0;
    POINT areaDragStart;
    POINT areaDragEnd;
    // Region-of-interest editor (roiEditMode on, roiEditStep the sub-mode: 0 draw or select, 1 select, 2 draw
    // only, 3 edit). The point buffer holds roiEditCount vertices, the rubber point and the closing point.
    int roiSelected = -1;
    int roiRemembered = -1;
    int roiDrawing = 0;
    int roiHitKind = 0;  // 0 none, 1 a vertex, 2 inside
    int roiHitVertex = -1;
    POINT roiPressPoint;
    // Area editor (areaEditMode on, areaDragStep the sub-mode 0-3, areaDragLive while dragging, areaDragCell the
    // area cell, areaDragStart the band start, areaDragEnd the band's moving corner).
    int areaSelected = -1;
    int areaRemembered = -1;
    // Line tools: the line being drawn and the line under edit.
    int lineDrawing = 0;
    int lineNewSlot = -1;
    POINT lineStart;
    POINT lineEnd;
    LineHandle lineHandle;
    int lineHit = -1;
    int lineHitChannel = -1;
    int lineGrab = 0;  // 1 the start, 2 the end, 3 the body
};

// The name of a fisheye view mode: 0 "Circle", 1 "180 Panorama 2View", 2 "180 Panorama 2View (Inverse)", 3 "Quad",
// 4 "Quad (Inverse)"; any other mode is "Circle".
const char* FisheyeViewModeName(int mode);

// The grid of a custom layout from the store; false without such a layout or with no rows or columns.
bool ReadCustomGrid(IDataStore& store, int key, CustomGrid* grid);
// The key of the store's custom layout of that name (compared without regard to case): the first match in
// ascending key order; 0 when none has it.
int FindCustomLayoutKey(IDataStore& store, const std::string& name);

// Which adapter CreateD3D makes.
enum class AdapterChoice {
    Automatic,  // OpenGL when it runs in hardware, else raster
    Raster,
    OpenGL,  // even on a software renderer (tests, demonstrations)
};

// channel (-1), cell (-1), position (-1), source string, code, two arguments, user value.
using LayoutNotifyCallback = void (*)(int channel, int cell, int position, const std::string& source, uint32_t code,
                                      int64_t a, int64_t b, void* user);
// channel, cell, position, source string, screen point, command text, speed, user value.
using PanTiltCallback = void (*)(int channel, int cell, int position, const std::string& source, POINT screen,
                                 const char* command, int speed, void* user);
// Both records pass to the callback.
using SwapCallback = void (*)(std::unique_ptr<CDispSwitch> source, std::unique_ptr<CDispSwitch> target, void* user);
// Region-of-interest slot (-1 none), source string, point count, points in base coordinates, base size, user value.
using ROICallback = void (*)(int slot, const std::string& source, int count, const POINT* points, const SIZE* base,
                             void* user);
// Line slot (-1 none), source string, start and end in base coordinates, base size, user value.
using LineCrossCallback = void (*)(int slot, const std::string& source, POINT start, POINT end, const SIZE* base,
                                   void* user);
// Area slot (-1 none), source string, the area (null with -1), user value.
using RegionCallback = void (*)(int slot, const std::string& source, const RegionOverlay* area, void* user);
// A click on a cell tool bar: channel, cell, position, the button's id, user value.
using CellToolBarCallback = void (*)(int channel, int cell, int position, int buttonId, void* user);
// The owner's dewarping record of two source numbers into `*result` (left empty when it has none), fisheye user value.
using FisheyeGetCallback = void (*)(std::shared_ptr<_DewarpingChannel>* result, int firstSource, int secondSource,
                                    void* user);
// A new dewarping record for the owner to keep, fisheye user value.
using FisheyeAddCallback = void (*)(std::shared_ptr<_DewarpingChannel> record, void* user);
// A dewarping record changed, fisheye user value.
using FisheyeChangedCallback = void (*)(void* user);
// Runs `call` once after `ms` milliseconds on the caller's thread.
using DelayedCall = std::function<void(int ms, std::function<void()> call)>;

class CLayoutList {
public:
    CLayoutList();
    virtual ~CLayoutList();
    CLayoutList(const CLayoutList&) = delete;
    CLayoutList& operator=(const CLayoutList&) = delete;

    // Life cycle --------------------------------------------------------------------------------------------
    // Creates the adapter on the window, the fonts, icons and channels, the built-in layouts, and shows
    // "#Fixed#_1x1" at position 0. 0 when no adapter could be made.
    virtual int Open(QWidget* window, const char* name);
    // Releases the adapter and its objects, frees the cells and resets the state.
    virtual void Close();
    // Called by the render pass once per drawn channel after its overlays; does nothing here.
    virtual void OnChannelDrawn(int channel);

    void ResetState();
    // Makes the adapter on the window by the adapter choice (OpenGL when it runs in hardware, else raster).
    virtual int CreateD3D(const char* name);
    void SetAdapterChoice(AdapterChoice choice) { m_adapterChoice = choice; }
    AdapterChoice GetAdapterChoice() const { return m_adapterChoice; }
    // The window's client rectangle again: the adapter resizes and the current layout is laid out anew.
    int Relayout();
    void SetCaptionFontSize(int size);
    int GetCaptionFontSize() const { return m_captionFontSize; }
    // The picture file of an icon number (the handle is made at the next Open); 0 when the file is missing.
    int RegisterIcon(int number, const std::string& path);
    D3D::ICON* GetIcon(int number);
    // A BMP image of channel 0's picture with its caption; `name` and `timeText` get the channel's texts.
    int SnapshotFirstChannel(std::vector<uint8_t>* bmp, uint32_t option, std::string* name, std::string* timeText);

    std::shared_ptr<IDirect3D> GetAdapter() const { return m_d3; }
    QWidget* GetWindow() const { return m_window; }
    // The window's state as the render pass sees it; set by the owner on the window's thread.
    void SetWindowAlive(bool alive) { m_windowAlive = alive; }
    RECT GetClientRect() const;

    // Layouts -----------------------------------------------------------------------------------------------
    // Empties the layouts in use (C); reads file A's layouts into A and takes them as C when it reads, then the
    // same for B. The files are read as the local layouts of this computer (CLocalLayout).
    int LoadLayoutFiles(const char* fileA, const char* fileB);
    // The 0-based number of the first layout in use of that name (any case), -1 when none.
    int FindLayout(const std::string& name) const;
    int BuildCells(int layoutIndex, int first);
    // The cells of a custom layout (rows of "TBL_CustomLayouts" and "TBL_CustomLayoutCells"); 0 keeps the current
    // grid. The caller lays the cells out (RecalcCellRects).
    int OpenCustomLayout(const CustomGrid& grid, int first);
    // The same from the store's "TBL_CustomLayouts" row of that key and its cell rows.
    int OpenCustomLayout(IDataStore& store, int key, int first);
    // The data store custom layouts are read from (none: no custom layout opens).
    void SetDataStore(IDataStore* store) { m_dataStore = store; }
    // The cells of the custom layout whose key the text holds (`custom`, from the layout's data store), else of the
    // fixed layout of that name. 0 keeps the current grid.
    int OpenLayoutCells(const std::string& nameOrKey, int first, bool custom);
    // Rectangles of the current cells in the client rectangle; 0 when there is no grid.
    int RecalcCellRects();
    int SelectLayout(const std::string& name, int first);
    int IsSingleCellView() const;
    int GetCellCount() const { return m_cellCount; }
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    int GetFirstPosition() const { return m_firstPosition; }
    void SetFirstPosition(int first) { m_firstPosition = first; }
    const LayoutRef& GetCurrentLayout() const { return m_current; }
    const LayoutRef& GetPreviousLayout() const { return m_previous; }
    // The cell of that number, null when there is none.
    CCell* GetCell(int cell) const;
    int SetZoomMode(int on);
    void SetShowSelection(int on) { m_showSelection = on; }
    int GetShowSelection() const { return m_showSelection; }

    // Positions and cells -----------------------------------------------------------------------------------
    int HitTestCell(int x, int y) const;
    int GetCellOfPosition(int position) const;
    int GetChannelAtPosition(int position) const;
    int GetPositionOfCell(int cell) const;
    int GetChannelOfCell(int cell) const;
    // The cell the channel is shown in, or none.
    CCell* GetChannelCell(int channel) const;
    int GetSelectedPosition() const { return m_selectedPosition; }
    void SetSelectedPosition(int position) { m_selectedPosition = position; }
    // The click mark of the channel shown at the cell's display index advances (when the channel shows one).
    void ToggleChannelMark(int cell);
    // Where the pointer rests (the thermal overlay's marker reads it).
    void SetHoverPoint(POINT point);
    // Every cell's multi-selection mark cleared; the number of cells visited.
    int ClearMultiSelection();

    // Selection, frames and notifications ---------------------------------------------------------------------
    // Selects the position; modifier 0 clears the marks, 1 (Ctrl) marks the previously selected cell, 2 (Shift)
    // the cells from it towards the new one, the new one excluded. Sends 0x80000002 when it changed.
    void SelectCell(int position, int modifier);
    // Frames the cell in state 0-5 (Render's frame states); `selectedCell` blinks in the selected colour.
    void DrawCellFrame(int cell, int state, int selectedCell);
    void SetCellTag(int cell, int value);
    void SetCellFramesEnabled(bool on) { m_cellFrames = on; }
    void NotifyOwner(uint32_t code, int64_t a, int64_t b);
    // A GUI key command of the wall's key map to the owner's command callback.
    void SendGuiCommand(int cell, int command, int64_t a, int64_t b);
    void SetNotifyCallback(LayoutNotifyCallback callback, void* user);
    void SetPanTiltCallback(PanTiltCallback callback, void* user);
    void SetSwapCallback(SwapCallback callback, void* user);
    PanTiltCallback GetPanTiltCallback(void** user) const;
    void SetROICallback(ROICallback callback, void* user);
    void SetLineCrossCallback(LineCrossCallback callback, void* user);
    void SetRegionCallback(RegionCallback callback, void* user);
    // How the pan-tilt wheel sends its "stop" later; without one it is sent at once.
    void SetDelayedCall(DelayedCall call) { m_delayedCall = std::move(call); }
    // A key map's pan-tilt request text, with speed -1, for the selected channel shown in `cell`.
    void SendPTZKeyCommand(int cell, int position, const char* command);

    // The frame look: colours ARGB, width in pixels.
    struct FrameLook {
        uint32_t normal = 0xFFFBFBFB;
        uint32_t selected = 0xFF3296FA;
        uint32_t marked = 0xFFFFD800;
        uint32_t alert = 0xFFFF0000;
        int width = 1;
        bool operator==(const FrameLook&) const = default;
    };
    FrameLook GetFrameLook() const { return m_frame; }
    void SetFrameLook(const FrameLook& look) { m_frame = look; }
    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    uint32_t GetBackground() const { return m_background; }
    void SetBackground(uint32_t argb) { m_background = argb; }
    int GetOsdFontSize() const { return m_osdFontSize; }
    void SetOsdFontSize(int size) { m_osdFontSize = size; }
    void SetObjectOverlay(int on) { m_objectOverlay = on; }

    // The owner's pointer and editing state, with the zoom fields of the cells (see the view lock above).
    std::mutex& ViewLock() const { return m_viewLock; }
    PointerState& Pointer() { return m_pointer; }

    // Pointer operations of the interaction modes (the user-interface thread, inside the owner's gate).
    // 1 when the point lies on a button of the tool bar of the channel in the cell (a cell that is not zoomed,
    // has a picture and is at least the bar's minimum height high).
    int CellBarHitTest(POINT point, int cell);
    // The bar's press, move or release; 0 or more when it took the event. A release on the pressed button
    // reports the click to the tool bar callback.
    int CellBarButtonDown(POINT point, int cell);
    int CellBarMouseMove(POINT point, int cell);
    int CellBarButtonUp(POINT point, int cell);
    // Ends a bar press the release did not reach (released over another cell or outside the wall).
    void EndBarPress();
    // The channel's tool bar: buttons bottom-up, the bar width and the lowest cell that shows it.
    int SetCellToolBar(int channel, int barWidth, int minCellHeight, const std::vector<CellToolButton>& buttons);
    void SetCellToolBarCallback(CellToolBarCallback callback, void* user);
    // Fisheye drag (neither pan-tilt nor zoom mode on): a press on a cell whose channel shows a dewarped view
    // arms it, moves of 3 pixels or more move the view's point, the release brings the owner's dewarping record
    // in step with the channel's view mode.
    void FisheyeButtonDown(POINT point, int cell);
    void FisheyeMouseMove(POINT point, int cell);
    void FisheyeButtonUp(POINT point, int cell);
    // The channel's fisheye view mode (0-4) and the two source numbers of its dewarping record.
    int SetFisheyeView(int channel, int mode, int firstSource, int secondSource);
    void SetFisheyeCallbacks(FisheyeGetCallback get, FisheyeAddCallback add, FisheyeChangedCallback changed,
                             void* user);
    // Digital zoom (zoom mode): a press on a cell makes it the zoom cell and starts its band (a cell that is not
    // zoomed) or its pan (a zoomed one); a move stretches the band within the cell or moves the zoom box on the
    // mini-map; the release zooms the zoom cell to its band. The wheel zooms the selected cell in or out.
    void ZoomButtonDown(POINT point, int cell);
    void ZoomMouseMove(POINT point, int cell);
    void ZoomButtonUp(POINT point, int cell);
    void ZoomWheel(int delta);
    // The cell back to its whole picture.
    void ResetCellZoom(int cell);
    // Whether the position's channel is shown zoomed and the point lies on its cell's mini-map.
    bool IsInZoomMiniMap(POINT point, int position);
    // Rectangle selection (its mode): press, stretch and release of a band whose picture rectangle the owner
    // reads.
    void RectSelectButtonDown(POINT point, int cell);
    void RectSelectMouseMove(POINT point, int cell);
    void RectSelectButtonUp(POINT point, int cell);
    // Pan-tilt steering from a cell (its mode): the press anchors the drag (mode 2 at the selected cell's
    // centre), each move sends a direction and speed when they changed, the release sends "stop", the wheel a
    // zoom pulse; key-map commands go to the same callback with speed -1.
    void PTZButtonDown(POINT point, int cell, int position);
    void PTZMouseMove(POINT point, int cell);
    void PTZButtonUp(POINT point);
    void PTZWheel(int delta);
    void ROIButtonDown(POINT point, int cell);
    void ROIMouseMove(POINT point, int cell);
    void ROIButtonUp(POINT point, int cell);
    void ROIRightButtonDown(int cell);
    void RegionButtonDown(POINT point, int cell);
    void RegionMouseMove(POINT point, int cell);
    void RegionButtonUp(POINT point, int cell);
    // The line tools (tool on; kinds 1 select, 2 draw, 3 edit), each press, move and release handed to the
    // kind's own step; the right button cancels a line being drawn.
    void LineToolButtonDown(POINT point, int cell);
    void LineToolMouseMove(POINT point, int cell);
    void LineToolButtonUp(POINT point, int cell);
    void LineToolRightButtonDown(int cell);
    // The first line of the channel (the excluded one skipped) whose end boxes or band hold the cell point, -1
    // when none; `handle` receives its ends in cell coordinates (its index found with it).
    int HitTestLine(int channel, POINT point, LineHandle* handle);
    // Cell swap (its mode): the press makes the cell the swap source; a release over another display index
    // reports both ends to the swap callback (a display index without a channel as channel and cell -1). A
    // release outside every cell changes nothing.
    void SwapButtonDown(POINT point, int cell);
    void SwapButtonUp(POINT point, int cell, int position);

    // Display channels (LayoutChannels.cpp) -------------------------------------------------------------------
    CDisplayChannel* Channel(int channel);
    int AssignChannel(int channel, int position, const std::string& source);
    int SetChannelActive(int channel, int state);
    int SetChannelName(int channel, const std::string& name);
    // Takes the picture when `name` equals the channel's name (any case) and the adapter draws it.
    int DrawFrame(int channel, bool isGpu, const void* data, const std::string& name, const DisplayFrameInfo& frame,
                  const std::string& extra, int rotation);
    // The same for a picture held by reference, which the channel keeps instead of a copy.
    int DrawFrame(int channel, const SharedPicture& picture, const std::string& name, const DisplayFrameInfo& frame,
                  const std::string& extra, int rotation);
    void RedrawChannel(int channel);
    int StopChannelVideo(int channel);
    int ClearChannelPicture(int channel);
    void SetCameraStatus(const std::string& cameraName, int highStatus, int lowStatus);
    void SetCameraStatus(int textNumber, int highStatus, int lowStatus);
    int GetSelectedChannel(int* channel, int* position, std::string* source);
    int FindFreeChannel(int* channel, int* position);
    int GetChannelInfo(int channel, int* position, int* cell, std::string* source);
    int GetPositionInfo(int position, int* channel, int* cell, std::string* source);
    int GetCellInfo(int cell, int* channel, int* position, std::string* source);
    void SetAllChannelsOption(int keepAspect);
    int GetAlert(int channel);
    void SetAlert(int channel, int64_t endTime);
    void ClearAlert(int channel);
    int GetCheckBox(int channel);
    void SetCheckBox(int channel, int shown);
    int GetCheckBoxState(int channel);
    void SetCheckBoxState(int channel, int state);
    // The channels showing a camera name ("CameraName" of their source strings), ascending.
    std::vector<int> GetCameraChannels(const std::string& cameraName);
    int GetChannelOfSource(const std::string& source);

    // Overlays (LayoutOverlays.cpp) ---------------------------------------------------------------------------
    int SetROI(int channel, int slot, int count, const POINT* points, SIZE space, const ROIAppearance* appearance);
    int ClearROIs(int channel);
    int GetROIScreenPoints(int channel, int slot, int largest, std::vector<POINT>* points, uint32_t* lineColour);
    int GetROIAppearance(int channel, int slot, ROIAppearance* appearance);
    int SetLinePoints(int channel, int slot, POINT a, POINT b, SIZE space);
    int ClearLines(int channel);
    int GetLineAppearance(int channel, int slot, LineCrossAppearance* appearance);
    int SetLineAppearance(int channel, int slot, const LineCrossAppearance& appearance);
    int GetLineScreenPoints(int channel, int slot, POINT* a, POINT* b);
    // The count the line's first label shows.
    int SetLineValue(int channel, int slot, int value);
    // For each line number n of the record's line counts whose line crossing n is on the channel, the count that
    // line shows becomes the entry's second value.
    int SetLineCrossCount(int channel, const CQelMeta& record);
    // GetLineArrows with the tips in the list's order.
    int GetLineArrows(int channel, POINT a, POINT b, LineArrows* arrows);
    int GetLineLabelRects(int channel, POINT a, POINT b, POINT c, POINT d, RECT* first, RECT* second);
    int SetArea(int channel, int slot, const RegionOverlay& area);
    int ResetAreas(int channel);
    // The area's value of every used area whose number (1-10) the map names.
    int SetAreaValues(int channel, const std::map<int, int>& values);
    // Draw the channel's device metadata (on by default).
    int SetDeviceMetaOverlay(int channel, int on);
    // 0 no analytics boxes, 1 highlighted objects only, other values all objects.
    int GetAnalyticsOverlayMode(int channel);
    int SetAnalyticsOverlayMode(int channel, int mode);
    // Drops the channel's three analytics records.
    int ReleaseHeldRecords(int channel);
    // The picture drawn at 75 % opacity over the channel's picture while switched on: width x height BGRA
    // pixels (premultiplied alpha). Empty pixels drop it; a size that does not match is refused (0).
    int SetPictureOverlay(int channel, int width, int height, std::vector<uint8_t> pixels);
    int SetPictureOverlayOn(int channel, int on);
    // Bit 2 (value 4) of the channel's flag word.
    int SetChannelFlag4(int channel, int on);
    int GetChannelFlags(int channel);
    // The overlay font size, and font 1 of the adapter (text-in and thermal texts) made "Arial" of that size with
    // the weight type and the italic switch.
    void SetTextFont(int weightType, int italic, int size);
    // The replacement of a text in the text map (exact match), else the text itself.
    std::string TranslateText(const std::string& text) const;
    void SetTextMap(std::map<std::string, std::string> map);
    int StoreDeviceMetadata(int channel, const std::string& xml);
    // What players and panels call with a device's metadata text: StoreDeviceMetadata for channels 0-99.
    int SetDeviceMetaText(int channel, const std::string& xml);
    enum class OverlayKind { Roi, Line, Area };
    // Ends the owner's edit of that overlay slot of the channel; with a negative channel, whatever it edits.
    void EndEdit(OverlayKind kind, int channel, int slot);
    void CopyDeviceMetadata(int channel, std::map<int, CVDLMeta>* messages, std::map<int, int64_t>* times);
    int HasDeviceMetadata(int channel);
    // The channel's three analytics records: the object overlay (slot 0, drawn with colour marks), the count
    // overlay (slot 1, read by the region labels) and the face overlay (slot 2, drawn without marks).
    static constexpr int kObjectRecord = 0;
    static constexpr int kCountRecord = 1;
    static constexpr int kFaceRecord = 2;
    int SetAnalyticsRecord1(int channel, std::shared_ptr<CQelMeta> record);  // the object overlay
    int SetAnalyticsRecord2(int channel, std::shared_ptr<CQelMeta> record);  // the face overlay
    int SetAnalyticsRecord3(int channel, std::shared_ptr<CQelMeta> record);  // the count overlay
    std::shared_ptr<CQelMeta> GetAnalyticsRecord(int channel, int slot);
    int HasAnalyticsRecord(int channel, int slot);
    std::vector<int> GetEventMarks(int channel);
    void SetEventMarkP(int channel, int on);

    // Rendering (LayoutRender.cpp) ----------------------------------------------------------------------------
    // One pass over every cell: video, overlays and frames, texts, then Present. Returns 1.
    int Render();
    // The caption of the channel by the option word: written into its OSD buffer and returned.
    std::string BuildOsdText(CDisplayChannel& channel, uint32_t options, int number);
    int GetAlertFrameState(int channel, int state);
    // The millisecond tick the blinking follows and the seconds alerts expire by (tests set their own).
    void SetClock(std::function<uint64_t()> tickMs, std::function<int64_t()> nowSeconds);

protected:
    // What a render pass reads of the view state, copied at its start.
    struct CellView {
        int zoomed = 0;
        RECT zoom;
        RECT navigator;
        RECT zoomOnNavigator;
    };
    struct ViewSnapshot {
        PointerState pointer;
        std::array<CellView, kDisplayCells> cells;
    };
    void TakeViewSnapshot(ViewSnapshot& view) const;
    // DrawFrame's checks and bookkeeping around the adapter's `draw` of the channel's picture.
    int TakeFrame(int channel, const std::string& name, const DisplayFrameInfo& frame, const std::string& extra,
                  const std::function<bool(D3D::CHANNEL*)>& draw);
    void DrawCellFrameIn(const ViewSnapshot& view, int cell, int state, int selectedCell);
    // Render phases.
    void RenderVideo(IDirect3D& d3, const ViewSnapshot& view);
    void RenderOverlaysAndFrames(IDirect3D& d3, const ViewSnapshot& view);
    void RenderTexts(IDirect3D& d3, const ViewSnapshot& view);
    void DrawPanTiltGuide(IDirect3D& d3, const ViewSnapshot& view, int cell);
    // Overlays of one channel in its cell (the drawing order of the overlays).
    void DrawChannelOverlays(IDirect3D& d3, CDisplayChannel& channel, const RECT& cell, const ViewSnapshot& view);
    void DrawROILabel(IDirect3D& d3, CDisplayChannel& channel, int slot, const ROIAppearance& appearance,
                      const std::vector<POINT>& points, const RECT& cell);
    void DrawValueLabel(IDirect3D& d3, const ROIAppearance& appearance, const std::vector<POINT>& points,
                        const RECT& cell, int level, const std::string& area, const std::string& count,
                        const std::string& value);
    void DrawAreaLabel(IDirect3D& d3, const ROIAppearance& appearance, const std::vector<POINT>& points,
                       const RECT& cell, int level, const std::string& area, const std::string& count);
    // The drawings of the cell tools (LayoutCellDraw.cpp), called by the render pass per shown channel.
    virtual void DrawLineCross(int channel, int slot, POINT a, POINT b, const LineCrossAppearance& appearance,
                               bool selected);
    virtual void DrawRegionOverlay(int channel, int slot, bool edited);
    virtual void DrawDeviceMetas(int channel);
    // The object overlay (with colour marks) and the face overlay (without, labels 16 high) over the picture.
    virtual void DrawAnalyticsBoxes(int channel);
    virtual void DrawAnalyticsBoxes2(int channel);
    void DrawAnalyticsRecord(int channel, int slot);
public:
    // One line crossing in a cell: the line, its arrows by kind (1 group, 2 one way, 3 both ways), the two
    // counts (negative: no label) and its number (slot 0-9; none for -1).
    void DrawLineCrossing(IDirect3D& d3, int channel, const RECT& cell, int slot, POINT a, POINT b, int kind,
                          const LineCrossAppearance& look, int forward, int backward, bool selected, int toolKind);
    void DrawCountLabel(IDirect3D& d3, int count, const RECT& rect, int cellHeight);
    void DrawLineNumber(IDirect3D& d3, const RECT& cell, int slot, POINT a, POINT b);
    // The channel's picture overlay over its picture in the cell.
    void DrawPictureOverlay(IDirect3D& d3, CDisplayChannel& channel, const RECT& cell);
    // The tool bar of the channel shown in the cell.
    void DrawCellToolBar(IDirect3D& d3, CDisplayChannel& channel, const RECT& cell);
    // A device metadata item over the cell `cell` with the picture in `picture`.
    void DrawThermalItem(IDirect3D& d3, const CVDLMetaThermal& item, const RECT& cell, const RECT& picture,
                         int thermalMode, POINT hover, bool steering);
    void DrawTextInItem(IDirect3D& d3, const CVDLMetaTextIn& item, const RECT& cell);
    void DrawObjectItem(IDirect3D& d3, const CVDLMetaObject& item, const RECT& cell, const RECT& picture);
    void DrawLineCrossItem(IDirect3D& d3, const CVDLMetaLineCross& item, const RECT& cell, const RECT& picture);
    // The boxes and labels of an analytics record over the picture; `marks` adds the colour marks.
    void DrawAnalyticsItems(IDirect3D& d3, const CQelMeta& record, int mode, const RECT& cell, const RECT& picture,
                            bool marks, int labelHeight);
    // Drop device metadata 10 s (thermal) or 3 s (others) away from the picture time.
    void ExpireDeviceMetadata(int channel);
    // Analytics box line width (below 1: the adapter's rectangle), label height, thermal display mode of a
    // channel, hide-on-live.
    void SetAnalyticsLook(int boxWidth, int labelHeight) { m_boxWidth = boxWidth; m_labelHeight = labelHeight; }
    void SetThermalMode(int channel, int mode);
    void SetHideOnLive(int on) { m_hideOnLive = on; }
protected:

    // Channel resets: the picture, texts and records; without `keepOverlays` the region-of-interest slots too.
    void ResetChannelPicture(CDisplayChannel& channel, bool keepOverlays);
    void EmptyChannel(CDisplayChannel& channel);
    void RemoveFromMaps(CDisplayChannel& channel);
    // The source string of the channel at the selected position, and that channel and its cell.
    void SelectedSource(int* channel, int* cell, int* position, std::string* source);
    struct Selection {
        int channel = -1;
        int cell = -1;
        int position = -1;
        std::string source;
    };
    Selection Selected();
    bool NotifyTarget(LayoutNotifyCallback* callback, void** user) const;
    bool ValidChannel(int channel) const { return channel >= 0 && channel < kDisplayChannels; }
    uint64_t TickMs() const;
    int InstallGrid(const CustomGrid& grid, int first);
    POINT ToScreen(POINT client) const;
    // The line's stored ends and the channel's base size to the line callback (zero points for a line not there).
    void ReportLine(int channel, int slot);
    // The steps of the line tools by kind.
    void SelectLineAt(int channel, POINT point);
    void LineSelectButtonDown(POINT point, int cell);
    void LineDrawButtonDown(POINT point, int cell);
    void LineEditButtonDown(POINT point, int cell);
    void LineDrawMouseMove(POINT point, int cell);
    void LineEditMouseMove(POINT point, int cell);
    void LineEditButtonUp(POINT point, int cell);
    // The source string of the selected position's channel (empty when none).
    std::string SelectedSourceString() { return Selected().source; }
    int64_t NowSeconds() const;
    // One of the three analytics records of a channel, with its time.
    int StoreAnalyticsRecord(int channel, int slot, std::shared_ptr<CQelMeta> record);

    std::shared_ptr<IDirect3D> m_d3;
    IDataStore* m_dataStore = nullptr;
    QWidget* m_window = nullptr;
    std::atomic<bool> m_windowAlive{false};
    RECT m_client;
    uint32_t m_background = 0xFF202020;
    AdapterChoice m_adapterChoice = AdapterChoice::Automatic;

    LayoutRef m_current;
    LayoutRef m_previous;
    int m_previousCellCount = 0;
    int m_rows = 0;
    int m_columns = 0;
    int m_cellCount = 0;
    std::unique_ptr<CCell[]> m_cells;
    std::array<CCell*, kDisplayCells> m_cellTable{};
    std::atomic<int> m_firstPosition{0};
    // Changed by assignment under shared access, read by the render pass: each entry is atomic.
    std::array<std::atomic<int>, kDisplayPositions> m_positions{};
    std::atomic<int> m_selectedPosition{0};

    FrameLook m_frame;
    bool m_cellFrames = true;
    std::atomic<uint32_t> m_options{26};
    int m_captionFontSize = 14;
    int m_osdFontSize = 15;
    int m_keepAspectDefault = 0;
    std::atomic<int> m_showSelection{0};
    int m_objectOverlay = 0;

    std::array<CDisplayChannel, kDisplayChannels> m_channels;
    struct Icon {
        std::string path;
        D3D::ICON* handle = nullptr;
    };
    std::map<int, Icon> m_icons;
    std::unordered_map<std::string, int> m_sourceMap;
    std::map<std::string, std::vector<int>> m_cameraMap;
    // The layouts of the built-in text or the first file (A), of the second file (B), and those in use (C).
    std::vector<std::shared_ptr<CLocalLayout>> m_layoutsA;
    std::vector<std::shared_ptr<CLocalLayout>> m_layoutsB;
    std::vector<std::shared_ptr<CLocalLayout>> m_layoutsC;

    // The render pass notifies from its thread while the owner may set the callback.
    mutable std::mutex m_notifyLock;
    LayoutNotifyCallback m_notify = nullptr;
    void* m_notifyUser = nullptr;
    PanTiltCallback m_panTilt = nullptr;
    void* m_panTiltUser = nullptr;
    SwapCallback m_swap = nullptr;
    void* m_swapUser = nullptr;
    ROICallback m_roiCallback = nullptr;
    void* m_roiUser = nullptr;
    LineCrossCallback m_lineCallback = nullptr;
    void* m_lineUser = nullptr;
    RegionCallback m_regionCallback = nullptr;
    void* m_regionUser = nullptr;
    DelayedCall m_delayedCall;
    CellToolBarCallback m_toolBarCallback = nullptr;
    void* m_toolBarUser = nullptr;
    int m_barPressChannel = -1;  // the channel whose bar holds a press (window thread)
    FisheyeGetCallback m_fisheyeGet = nullptr;
    FisheyeAddCallback m_fisheyeAdd = nullptr;
    FisheyeChangedCallback m_fisheyeChanged = nullptr;
    void* m_fisheyeUser = nullptr;
    // TranslateText's map; the render pass reads it while the owner may replace it.
    mutable std::mutex m_textMapLock;
    std::map<std::string, std::string> m_textMap;
    int m_boxWidth = 2;
    int m_labelHeight = 16;
    int m_hideOnLive = 0;
    std::array<std::atomic<int>, kDisplayChannels> m_thermalModes{};

    mutable std::mutex m_viewLock;
    PointerState m_pointer;

    mutable CLock m_listLock;
    std::function<uint64_t()> m_tickMs;
    std::function<int64_t()> m_nowSeconds;
};
