#include "device/rtsp/RtspSdp.h"

#include "core/Base64.h"
#include "core/TextUtil.h"
#include "device/rtsp/RtspReply.h"
#include "device/VdlData.h"

#include <algorithm>

namespace {

bool SdpStartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Blank-separated words of a line.
std::vector<std::string_view> SdpWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
            ++pos;
        }
        if (pos > start) {
            words.push_back(line.substr(start, pos - start));
        }
    }
    return words;
}

bool SdpNumber(std::string_view text, int& value)
{
    int64_t v = 0;
    if (!ParseRtspNumber(text, v) || v > 0x7fffffff) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// A Base64 parameter set; empty when the text is not Base64.
std::string SdpDecodeParamSet(std::string_view text)
{
    std::string bytes;
    if (!Base64Decode(TrimRtspText(text), bytes)) {
        bytes.clear();
    }
    return bytes;
}

}  // namespace

CRtspSdp::CRtspSdp(std::string_view text) : m_text(text)
{
    std::string_view all(m_text);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::string_view line = all.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Overlong lines are left out: no value of ours is that long.
        if (line.size() < kMaxLine) {
            m_lines.push_back(line);
        }
        pos = end + 1;
    }
}

size_t CRtspSdp::NextMediaLine(size_t from) const
{
    while (from < m_lines.size() && m_lines[from].substr(0, 2) != "m=") {
        ++from;
    }
    return from;
}

CRtspSdp::Section CRtspSdp::FindSection(std::string_view media) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].substr(0, media.size()) == media) {
            return Section{true, i, NextMediaLine(i + 1)};
        }
    }
    return Section{};
}

CRtspSdp::Section CRtspSdp::FindAudioSection(bool backChannel) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].substr(0, 7) != "m=audio") {
            continue;
        }
        const Section section{true, i, NextMediaLine(i + 1)};
        // The back-channel is the media the camera only receives ("a=sendonly" in its description).
        if (HasAttribute(section, "a=sendonly") == backChannel) {
            return section;
        }
    }
    return Section{};
}

bool CRtspSdp::HasAttribute(const Section& section, std::string_view attribute) const
{
    for (size_t i = section.first + 1; i < section.end; ++i) {
        if (TrimRtspText(m_lines[i]) == attribute) {
            return true;
        }
    }
    return false;
}

bool CRtspSdp::GetControlUrl(const Section& section, std::string& url) const
{
    url.clear();
    auto controlOf = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (m_lines[i].substr(0, 10) == "a=control:") {
                url.assign(TrimRtspText(m_lines[i].substr(10)));
                return true;
            }
        }
        return false;
    };
    if (section.found && controlOf(section.first + 1, section.end)) {
        return true;
    }
    // A media without a control of its own is controlled through the session-level URL, not the next media's
    // (whose track a SETUP would then set up in its place).
    return controlOf(0, NextMediaLine(0));
}

bool CRtspSdp::GetMediaFormat(const Section& section, int& payloadType) const
{
    auto words = SdpWords(m_lines[section.first]);
    if (words.size() < 4 || words[2].substr(0, 7) != "RTP/AVP") {
        return false;
    }
    int pt = -1;
    if (!SdpNumber(words[3], pt) || pt > 127) {
        return false;
    }
    payloadType = pt;
    return true;
}

bool CRtspSdp::GetRtpMap(const Section& section, int payloadType, std::string& value) const
{
    const std::string prefix = "a=rtpmap:" + std::to_string(payloadType);
    for (size_t i = section.first + 1; i < section.end; ++i) {
        std::string_view line = m_lines[i];
        if (line.substr(0, prefix.size()) == prefix && line.size() > prefix.size() &&
            (line[prefix.size()] == ' ' || line[prefix.size()] == '\t')) {
            value.assign(TrimRtspText(line.substr(prefix.size())));
            return !value.empty();
        }
    }
    value.clear();
    return false;
}

std::vector<std::pair<std::string, std::string>> CRtspSdp::GetFmtp(const Section& section, int payloadType) const
{
    std::vector<std::pair<std::string, std::string>> params;
    const std::string prefix = "a=fmtp:" + std::to_string(payloadType);
    for (size_t i = section.first + 1; i < section.end; ++i) {
        std::string_view line = m_lines[i];
        if (line.substr(0, prefix.size()) != prefix || line.size() <= prefix.size() ||
            (line[prefix.size()] != ' ' && line[prefix.size()] != '\t')) {
            continue;
        }
        std::string_view rest = line.substr(prefix.size());
        size_t pos = 0;
        while (pos <= rest.size()) {
            size_t end = rest.find(';', pos);
            if (end == std::string_view::npos) {
                end = rest.size();
            }
            std::string_view item = TrimRtspText(rest.substr(pos, end - pos));
            size_t equal = item.find('=');
            if (equal != std::string_view::npos && equal > 0) {
                params.emplace_back(std::string(TrimRtspText(item.substr(0, equal))),
                                    std::string(TrimRtspText(item.substr(equal + 1))));
            }
            pos = end + 1;
        }
        break;
    }
    return params;
}

bool CRtspSdp::ParseVideoMedia(RTSP_SDP_INFO& info) const
{
    Section section = FindSection("m=video");
    int pt = -1;
    if (!section.found || !GetMediaFormat(section, pt)) {
        return false;
    }
    info.videoPayloadType = pt;
    if (pt == 26) {
        info.videoCodec = VDL_CODEC_MJPEG;
        return true;
    }
    if (pt < 96) {
        return false;
    }
    std::string rtpmap;
    if (!GetRtpMap(section, pt, rtpmap)) {
        return false;
    }
    std::string_view name = std::string_view(rtpmap).substr(0, rtpmap.find('/'));
    if (SdpStartsWithNoCase(name, "H264")) {
        info.videoCodec = VDL_CODEC_H264;
        return ParseH264Fmtp(info, section);
    }
    if (SdpStartsWithNoCase(name, "H265")) {
        info.videoCodec = VDL_CODEC_H265;
        return ParseH265Fmtp(info, section);
    }
    info.videoCodec = VDL_CODEC_MPEG4;
    ParseMpeg4Config(info, section);
    return true;
}

bool CRtspSdp::ParseH264Fmtp(RTSP_SDP_INFO& info, const Section& section) const
{
    for (const auto& [name, value] : GetFmtp(section, info.videoPayloadType)) {
        if (EqualsNoCase(name, "profile-level-id")) {
            // A profile of 0 names no stream a decoder can take.
            std::string bytes;
            if (HexTextToBytes(value, bytes) &&
                std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })) {
                return false;
            }
        } else if (EqualsNoCase(name, "sprop-parameter-sets")) {
            // "SPS,PPS": further sets after the second are not used. Both may also come in-band.
            size_t comma = value.find(',');
            info.sps = SdpDecodeParamSet(std::string_view(value).substr(0, comma));
            if (comma != std::string::npos) {
                std::string_view rest = std::string_view(value).substr(comma + 1);
                info.pps = SdpDecodeParamSet(rest.substr(0, rest.find(',')));
            }
        }
    }
    return true;
}

bool CRtspSdp::ParseH265Fmtp(RTSP_SDP_INFO& info, const Section& section) const
{
    bool h264Style = false;
    for (const auto& [name, value] : GetFmtp(section, info.videoPayloadType)) {
        if (EqualsNoCase(name, "sprop-vps")) {
            info.vps = SdpDecodeParamSet(value);
        } else if (EqualsNoCase(name, "sprop-sps")) {
            info.sps = SdpDecodeParamSet(value);
        } else if (EqualsNoCase(name, "sprop-pps")) {
            info.pps = SdpDecodeParamSet(value);
        } else if (EqualsNoCase(name, "sprop-max-don-diff")) {
            int diff = 0;
            info.maxDonDiff = SdpNumber(value, diff) ? static_cast<uint16_t>(std::min(diff, 32767)) : 0;
        } else if (EqualsNoCase(name, "sprop-parameter-sets")) {
            h264Style = true;
        }
    }
    if (h264Style) {
        return ParseH264Fmtp(info, section);
    }
    // Parameter sets that are not all here may come in-band: refusing them would fail the description and leave
    // such a camera never played.
    return true;
}

void CRtspSdp::ParseMpeg4Config(RTSP_SDP_INFO& info, const Section& section) const
{
    for (const auto& [name, value] : GetFmtp(section, info.videoPayloadType)) {
        if (EqualsNoCase(name, "config")) {
            if (!HexTextToBytes(value, info.mpeg4Config)) {
                info.mpeg4Config.clear();
            }
        }
    }
}

bool CRtspSdp::ParseAudioFormat(const Section& section, RTSP_AUDIO_FORMAT& format, int& payloadType,
                                bool backChannel) const
{
    format = RTSP_AUDIO_FORMAT{};
    int pt = -1;
    if (!GetMediaFormat(section, pt)) {
        return false;
    }
    payloadType = pt;
    std::string rtpmap;
    GetRtpMap(section, pt, rtpmap);
    const std::string_view map(rtpmap);
    auto begins = [&](std::string_view prefix) { return SdpStartsWithNoCase(map, prefix); };
    format.bitsPerSample = 16;
    format.channels = 1;
    if (pt == 0 || pt == 8) {
        format.codec = pt == 0 ? VDL_AUDIO_ULAW : VDL_AUDIO_ALAW;
        format.sampleRate = 8000;
        format.bitRate = 64000;
        if (begins("PCMU/32000") || begins("PCMA/32000")) {
            format.sampleRate = 32000;
            format.bitRate = 8000;
        } else if (begins("PCMU/16000") || begins("PCMA/16000")) {
            format.sampleRate = 16000;
            format.bitRate = backChannel ? 256000 : 64000;
        }
        return true;
    }
    if (pt == 97) {
        if (begins("G726")) {
            format.codec = VDL_AUDIO_G726;
            format.sampleRate = 8000;
            format.bitRate = 32000;
            for (int kbit : {16, 24, 32, 40}) {
                if (rtpmap.find("-" + std::to_string(kbit)) != std::string::npos) {
                    format.bitRate = kbit * 1000;
                    break;
                }
            }
        } else if (begins("mpeg4")) {
            format.codec = VDL_AUDIO_AAC;
            format.sampleRate = 8000;
            format.bitRate = 32000;
            for (const auto& [param, value] : GetFmtp(section, pt)) {
                int bitRate = 0;
                if (EqualsNoCase(param, "bitrate") && SdpNumber(value, bitRate) && bitRate > 0) {
                    format.bitRate = bitRate;
                }
            }
        } else if (backChannel) {
            return false;
        } else if (begins("PCM")) {
            format.codec = begins("PCMA") ? VDL_AUDIO_ALAW : VDL_AUDIO_ULAW;
            format.bitRate = 64000;
        }
        // The clock rate: the number after the first "/", up to a second one.
        if (const size_t slash = map.find('/'); slash != std::string_view::npos) {
            std::string_view rest = map.substr(slash + 1);
            int rate = 0;
            if (SdpNumber(rest.substr(0, rest.find('/')), rate) && rate > 0) {
                format.sampleRate = rate;
            }
        }
        if (format.codec != 0) {
            return true;
        }
    }
    // Linear PCM and wide-band mu-law under a dynamic payload type, by their exact rtpmap.
    static const struct {
        const char* map;
        uint32_t codec;
        int32_t sampleRate;
        int32_t bitRate;
        int32_t bits;
        bool backChannelOnly;
    } kDynamic[] = {
        {"PCMU/16000", VDL_AUDIO_ULAW, 16000, 8000, 16, false}, {"L16/32000/1", VDL_AUDIO_PCM, 32000, 16000, 16, false},
        {"L8/8000/1", VDL_AUDIO_PCM, 8000, 8000, 8, false},     {"L8/16000/1", VDL_AUDIO_PCM, 16000, 8000, 8, true},
        {"L16/8000/1", VDL_AUDIO_PCM, 8000, 16000, 16, false},  {"L16/16000/1", VDL_AUDIO_PCM, 16000, 16000, 16, true},
    };
    for (const auto& row : kDynamic) {
        if ((backChannel || !row.backChannelOnly) && begins(row.map)) {
            format.codec = row.codec;
            format.sampleRate = row.sampleRate;
            format.bitRate = row.bitRate;
            format.bitsPerSample = row.bits;
            return true;
        }
    }
    format = RTSP_AUDIO_FORMAT{};
    return false;
}

bool CRtspSdp::ParseAudioMedia(RTSP_SDP_INFO& info) const
{
    Section section = FindAudioSection(false);
    if (!section.found || !ParseAudioFormat(section, info.audio, info.audioPayloadType, false)) {
        info.audio = RTSP_AUDIO_FORMAT{};
        return false;
    }
    GetControlUrl(section, info.audioControl);
    return true;
}

bool CRtspSdp::ParseBackChannelMedia(RTSP_SDP_INFO& info) const
{
    Section section = FindAudioSection(true);
    int pt = -1;
    if (!section.found || !ParseAudioFormat(section, info.backChannelFormat, pt, true)) {
        info.backChannel = false;
        info.backChannelFormat = RTSP_AUDIO_FORMAT{};
        return false;
    }
    info.backChannel = true;
    info.backChannelPayloadType = static_cast<uint8_t>(pt);
    GetControlUrl(section, info.backChannelControl);
    return true;
}

bool CRtspSdp::ParseMetadataMedia(RTSP_SDP_INFO& info) const
{
    Section section = FindSection("m=application");
    int pt = -1;
    std::string rtpmap;
    if (!section.found || !GetMediaFormat(section, pt) || !GetRtpMap(section, pt, rtpmap)) {
        return false;
    }
    std::string name = rtpmap.substr(0, rtpmap.find('/'));
    info.metadataKind = EqualsNoCase(name, "vnd.onvif.metadata") ? 1 : name == "tovarin.metadata" ? 2 : 0;
    info.metadataPresent = true;
    GetControlUrl(section, info.metadataControl);
    return true;
}

bool CRtspSdp::Parse(bool metadataWanted, bool backChannelWanted, RTSP_SDP_INFO& info) const
{
    info = RTSP_SDP_INFO{};
    if (!ParseVideoMedia(info)) {
        return false;
    }
    GetControlUrl(FindSection("m=video"), info.videoControl);
    ParseAudioMedia(info);
    if (metadataWanted) {
        ParseMetadataMedia(info);
    }
    if (backChannelWanted) {
        ParseBackChannelMedia(info);
    }
    return true;
}

std::string StripDefaultPort(const std::string& url)
{
    std::string port;
    if (SdpStartsWithNoCase(url, "rtsp://")) {
        port = ":554/";
    } else if (SdpStartsWithNoCase(url, "http://")) {
        port = ":80/";
    } else {
        return url;
    }
    std::string out = url;
    size_t pos = 0;
    while ((pos = out.find(port, pos)) != std::string::npos) {
        out.replace(pos, port.size(), "/");
        ++pos;
    }
    return out;
}

std::string ResolveControlUrl(const std::string& control, const std::string& contentBase,
                              const std::string& requestUrl)
{
    // Without a content base the request URL is the base: a relative control on its own is no URL a camera takes.
    const std::string& base = contentBase.empty() ? requestUrl : contentBase;
    if (control.empty() || control == "*") {
        return base;
    }
    if (SdpStartsWithNoCase(control, "rtsp://") || SdpStartsWithNoCase(control, "rtsps://") ||
        SdpStartsWithNoCase(control, "http://") || control.compare(0, base.size(), base) == 0) {
        return control;
    }
    if (!base.empty() && base.back() != '/' && control.front() != '/') {
        return base + "/" + control;
    }
    return base + control;
}

bool ParseInterleaved(std::string_view reply, int& rtpChannel, int& rtcpChannel)
{
    std::string value;
    if (!GetHeaderValue(reply, "interleaved=", ";", value, 128)) {
        return false;
    }
    const size_t dash = value.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    auto number = [](std::string_view text) {
        int v = 0;
        for (char c : text) {
            if (c < '0' || c > '9' || v > 100000) {
                break;
            }
            v = v * 10 + (c - '0');
        }
        return v;
    };
    rtpChannel = number(std::string_view(value).substr(0, dash));
    rtcpChannel = number(std::string_view(value).substr(dash + 1));
    return true;
}
