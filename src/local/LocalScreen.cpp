#include "local/LocalScreen.h"

#include "core/StrList.h"
#include "core/TextUtil.h"
#include "entity/KeyValueData.h"

#include <array>
#include <span>
#include <variant>

// The column tables of both classes: name as in the file, kind, member and the reader default that an empty
// text gives.
struct ScreenColumns {
    template <class T>
    struct Column {
        const char* name;
        uint32_t kind;
        std::variant<int32_t T::*, std::string T::*> member;
        int32_t emptyNumber = 0;
        const char* emptyText = "";
    };

    // In the order GetColumnValues lists them.
    static std::span<const Column<CLocalScreenOSD>> Osd()
    {
        using S = CLocalScreenOSD;
        static const Column<S> columns[] = {
            {"Sequence|DwellSecond", kColumnInt, &S::m_dwellSecond, 10},
            {"OSD|TextSize", kColumnInt, &S::m_textSize, 16},
            {"OSD|TextColor", kColumnText, &S::m_textColor, 0, "255,255,255"},
            {"OSD|BgColor", kColumnText, &S::m_bgColor, 0, "0,0,0"},
            {"OSD|CellLineSize", kColumnInt, &S::m_cellLineSize, 1},
            {"OSD|ShowClockInFullScreen", kColumnInt, &S::m_showClockInFullScreen},
            {"OSD|LIVE|DisplayDateTime", kColumnInt, &S::m_liveDateTime},
            {"OSD|LIVE|DisplayCameraName", kColumnInt, &S::m_liveCameraName},
            {"OSD|LIVE|DisplayCameraNameExtras", kColumnInt, &S::m_liveCameraNameExtras},
            {"OSD|LIVE|DisplayResolution", kColumnInt, &S::m_liveResolution},
            {"OSD|LIVE|DisplayCodec", kColumnInt, &S::m_liveCodec},
            {"OSD|LIVE|DisplayBPS", kColumnInt, &S::m_liveBPS},
            {"OSD|LIVE|DisplayFPS", kColumnInt, &S::m_liveFPS},
            {"OSD|LIVE|DisplayRecord", kColumnInt, &S::m_liveRecord},
            {"OSD|LIVE|DisplayPTZ", kColumnInt, &S::m_livePTZ},
            {"OSD|LIVE|DisplayVA", kColumnInt, &S::m_liveVA},
            {"OSD|LIVE|DisplayCameraVAStatus", kColumnInt, &S::m_liveCameraVAStatus},
            {"OSD|LIVE|DisplayThermalTempInfo", kColumnInt, &S::m_liveThermalTempInfo},
            {"OSD|LIVE|DisplayPresetTour", kColumnInt, &S::m_livePresetTour},
            {"OSD|PLAYBACK|DisplayDateTime", kColumnInt, &S::m_playbackDateTime},
            {"OSD|PLAYBACK|DisplayCameraName", kColumnInt, &S::m_playbackCameraName},
            {"OSD|PLAYBACK|DisplayCameraNameExtras", kColumnInt, &S::m_playbackCameraNameExtras},
            {"OSD|PLAYBACK|DisplayResolution", kColumnInt, &S::m_playbackResolution},
            {"OSD|PLAYBACK|DisplayCodec", kColumnInt, &S::m_playbackCodec},
            {"OSD|PLAYBACK|DisplayFPS", kColumnInt, &S::m_playbackFPS},
            {"OSD|PLAYBACK|DisplayThermalTempInfo", kColumnInt, &S::m_playbackThermalTempInfo},
            {"LiveVLossPeriod", kColumnInt, &S::m_liveVLossPeriod, 10},
        };
        return columns;
    }

    static std::span<const Column<CLocalScreenVideo>> Video()
    {
        using S = CLocalScreenVideo;
        static const Column<S> columns[] = {
            {"UseFastDualStream", kColumnInt, &S::m_useFastDualStream},
            {"UseSharpVideo", kColumnInt, &S::m_useSharpVideo},
            {"KeepLastImage", kColumnBool, &S::m_keepLastImage},
            {"UseD3DSubversion", kColumnBool, &S::m_useD3DSubversion},
            {"HWCodec", kColumnText, &S::m_hwCodec},
            {"LiveBufferingType", kColumnInt, &S::m_liveBufferingType},
        };
        return columns;
    }

    template <class T>
    static std::vector<CColumnValue> Values(const T& object, std::span<const Column<T>> columns)
    {
        std::vector<CColumnValue> values;
        values.reserve(columns.size());
        for (const Column<T>& column : columns) {
            std::visit([&](auto member) { values.emplace_back(column.name, CColumnValue::ToText(object.*member),
                                                              column.kind); },
                       column.member);
        }
        return values;
    }

    template <class T>
    static void Set(T& object, const CKeyValueData& record, std::span<const Column<T>> columns)
    {
        for (const Column<T>& column : columns) {
            const std::string* text = record.FindValue(LowerText(column.name));
            if (text == nullptr) {
                continue;
            }
            if (auto number = std::get_if<int32_t T::*>(&column.member)) {
                object.**number = text->empty() ? column.emptyNumber : CColumnValue::ParseInt(*text);
            } else {
                object.*std::get<std::string T::*>(column.member) = text->empty() ? column.emptyText : *text;
            }
        }
    }
};

namespace {

template <class T>
bool CopyScreenObject(const T& source, CDBEntity& target)
{
    auto* object = dynamic_cast<T*>(&target);
    if (object == nullptr) {
        return false;
    }
    *object = source;
    return true;
}

struct ColorParts {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
};

ColorParts SplitColor(const std::string& text)
{
    CStrListEx pieces;
    pieces.Split(text, ',');
    auto part = [&pieces](int i) { return static_cast<uint32_t>(CColumnValue::ParseInt(pieces[i])) & 0xFF; };
    return {part(0), part(1), part(2)};
}

}  // namespace

// ---- CLocalScreenOSD

const std::string& CLocalScreenOSD::GetTableName() const
{
    static const std::string name = "Screen_Etc";
    return name;
}

std::vector<CColumnValue> CLocalScreenOSD::GetColumnValues() const
{
    return ScreenColumns::Values<CLocalScreenOSD>(*this, ScreenColumns::Osd());
}

void CLocalScreenOSD::SetColumnValues(const CKeyValueData& record)
{
    ScreenColumns::Set<CLocalScreenOSD>(*this, record, ScreenColumns::Osd());
}

bool CLocalScreenOSD::CopyColumnValues(CDBEntity& target) const
{
    return CopyScreenObject(*this, target);
}

// ---- CLocalScreenVideo

const std::string& CLocalScreenVideo::GetTableName() const
{
    static const std::string name = "Screen_Video";
    return name;
}

std::vector<CColumnValue> CLocalScreenVideo::GetColumnValues() const
{
    return ScreenColumns::Values<CLocalScreenVideo>(*this, ScreenColumns::Video());
}

void CLocalScreenVideo::SetColumnValues(const CKeyValueData& record)
{
    ScreenColumns::Set<CLocalScreenVideo>(*this, record, ScreenColumns::Video());
}

bool CLocalScreenVideo::CopyColumnValues(CDBEntity& target) const
{
    return CopyScreenObject(*this, target);
}

uint32_t ParseColorArgb(const std::string& text)
{
    ColorParts c = SplitColor(text);
    return 0xFF000000u | (c.red << 16) | (c.green << 8) | c.blue;
}

uint32_t ParseColorRef(const std::string& text)
{
    ColorParts c = SplitColor(text);
    return c.red | (c.green << 8) | (c.blue << 16);
}
