#include "VARTestSupport.h"

#include "core/TextUtil.h"

namespace vartest {

namespace {

template <class List>
std::string JoinInts(const List& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? "," : "") + std::to_string(values[i]);
    }
    return text;
}

std::string RectText(const RECT& r)
{
    return FormatText("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
}

}  // namespace

std::string DataPath(const std::string& relative)
{
    return std::string(ZEM_ANALYTICS_TEST_DATA) + "/" + relative;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> DumpVAR(bool result, const CVAR& record, const std::vector<std::string>* names)
{
    std::vector<std::string> out;
    const SystemTime& t = record.m_stTime;
    out.push_back(std::string("result=") + (result ? "true" : "false"));
    out.push_back("type=" + record.GetType());
    out.push_back(FormatText("size=%dx%d", record.GetWidth(), record.GetHeight()));
    out.push_back(FormatText("channel=%d", record.GetChannel()));
    out.push_back("time=" + record.GetTimeText());
    out.push_back("start=" + record.GetStartTime());
    out.push_back("end=" + record.GetEndTime());
    out.push_back(FormatText("gap=%d", record.GetGap()));
    out.push_back(FormatText("stTime=%04d-%02d-%02d %02d:%02d:%02d.%03d dow=%d", t.wYear, t.wMonth, t.wDay, t.wHour,
                             t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek));
    out.push_back("image=" + record.GetImage());
    out.push_back(FormatText("indexed=%d", record.IsIndexed() ? 1 : 0));

    std::vector<VARObject> objects;
    record.GetObjects(objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        const VARObject& o = objects[i];
        std::string classes;
        for (size_t k = 0; k < o.m_vecClasses.size(); ++k) {
            classes += FormatText("%s%d:%g", k ? ";" : "", o.m_vecClasses[k].m_nClassID, o.m_vecClasses[k].m_fScore);
        }
        std::string line = FormatText("object %zu: box=%s track=%d reid=%d classes=%s regions=%s colors=%s line=%d/%d "
                                      "detail=%d",
                                      i, RectText(o.m_rcBox).c_str(), o.m_nTrackID, o.m_nReID, classes.c_str(),
                                      JoinInts(o.m_vecRegions).c_str(), JoinInts(o.m_vecColors).c_str(),
                                      o.m_nLineState, o.m_nLineDirection, o.GetDetailKind());
        if (o.GetDetailKind() == VARObject::kFaceDetail) {
            line += FormatText(" face=%d/%g/", o.GetFaceNumber(), o.GetFaceScore()) + std::string(o.GetFaceFeature());
        } else if (o.GetDetailKind() == VARObject::kPlateDetail) {
            line += " plate=" + std::string(o.GetPlate());
        }
        out.push_back(line);
    }
    std::vector<VAREvent> events;
    record.GetEvents(events);
    for (size_t i = 0; i < events.size(); ++i) {
        const VAREvent& e = events[i];
        std::string line = FormatText("event %zu: class=%d track=%d regions=%s stages=%s lines=%s kind=%d", i,
                                      e.m_nClassID, e.m_nTrackID, JoinInts(e.m_vecRegions).c_str(),
                                      JoinInts(e.m_vecRegionStages).c_str(), JoinInts(e.m_vecLines).c_str(),
                                      e.m_nEventKind);
        if (names != nullptr) {
            line += " name=" + (i < names->size() ? (*names)[i] : std::string("<missing>"));
        }
        out.push_back(line);
    }
    if (names != nullptr && names->size() > events.size()) {
        out.push_back(FormatText("names without an event: %zu", names->size() - events.size()));
    }
    std::vector<VARTrackRegions> tracks;
    record.GetTrackRegions(tracks);
    for (size_t i = 0; i < tracks.size(); ++i) {
        out.push_back(FormatText("track %zu: class=%d track=%d regions=%s", i, tracks[i].m_nClassID,
                                 tracks[i].m_nTrackID, JoinInts(tracks[i].m_vecRegions).c_str()));
    }
    std::vector<VARCrowdDensity> crowds;
    record.GetCrowds(crowds);
    for (size_t i = 0; i < crowds.size(); ++i) {
        const VARCrowdDensity& c = crowds[i];
        std::string boxes;
        for (size_t k = 0; k < c.m_vecBoxes.size(); ++k) {
            boxes += (k ? ";" : "") + RectText(c.m_vecBoxes[k]);
        }
        out.push_back(FormatText("crowd %zu: region=%d stage=%d density=%g count=%d event=%d boxes=%s", i, c.m_nRegion,
                                 c.m_nStage, c.m_fDensity, c.m_nCount, c.m_nEvent, boxes.c_str()));
    }
    std::vector<VARWaterLevel> levels;
    record.GetWaterLevels(levels);
    for (size_t i = 0; i < levels.size(); ++i) {
        out.push_back(FormatText("water %zu: region=%d stage=%d level=%g event=%d", i, levels[i].m_nRegion,
                                 levels[i].m_nStage, levels[i].m_fLevel, levels[i].m_nEvent));
    }
    VARLineCountMap counts;
    record.GetLineCounts(counts);
    for (const auto& [line, classes] : counts) {
        for (const auto& [classID, count] : classes) {
            out.push_back(
                FormatText("count line=%d class=%d: %d/%d", line, classID, count.m_nForward, count.m_nBackward));
        }
    }
    return out;
}

}  // namespace vartest
