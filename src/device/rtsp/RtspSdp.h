#pragma once
// The session description of a DESCRIBE reply (SDP) as the RTSP session reads it: the video codec
// and its parameter sets, the receive audio and the ONVIF back-channel audio, the metadata media,
// and the control URLs of the four. Also the URL rules of SETUP targets and the Transport reply.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Format of an audio media: codec id (VDL_AUDIO_...), sample rate in Hz, bit rate in bits per second,
// bits per sample and channels.
struct RTSP_AUDIO_FORMAT {
    uint32_t codec = 0;
    int32_t sampleRate = 0;
    int32_t bitRate = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
};

// What the session keeps of an SDP.
struct RTSP_SDP_INFO {
    uint32_t videoCodec = 0;  // VDL_CODEC_...; 0 none
    int videoPayloadType = -1;
    // Parameter sets of the fmtp line, each one unit without start code; empty when none.
    std::string vps;
    std::string sps;
    std::string pps;
    std::string mpeg4Config;  // MPEG-4 "config=", hex-decoded
    uint16_t maxDonDiff = 0;  // H.265 "sprop-max-don-diff"

    RTSP_AUDIO_FORMAT audio;  // codec 0: no usable receive audio
    int audioPayloadType = -1;

    bool metadataPresent = false;
    int metadataKind = 1;  // 1 ONVIF ("vnd.onvif.metadata"), 2 the system's own ("tovarin.metadata"), 0 other

    bool backChannel = false;  // an ONVIF back-channel audio media with a known format
    uint8_t backChannelPayloadType = 0;
    RTSP_AUDIO_FORMAT backChannelFormat;

    // The "a=control:" values as given (absolute or relative).
    std::string videoControl;
    std::string audioControl;
    std::string metadataControl;
    std::string backChannelControl;
};

class CRtspSdp {
public:
    // Longest line and longest value read from a description; longer ones are refused.
    static constexpr size_t kMaxLine = 1024;

    explicit CRtspSdp(std::string_view text);
    CRtspSdp(const CRtspSdp&) = delete;
    CRtspSdp& operator=(const CRtspSdp&) = delete;

    // The whole DESCRIBE reading: video (must be usable), then audio, metadata (only when wanted)
    // and back-channel (only when wanted). False when the video media is missing or unusable.
    bool Parse(bool metadataWanted, bool backChannelWanted, RTSP_SDP_INFO& info) const;

    // Video: payload type 26 (MJPEG), or 96-127 by its encoding name: H264, H265, else MPEG-4.
    bool ParseVideoMedia(RTSP_SDP_INFO& info) const;
    // Receive audio: the first audio media that is not "a=sendonly". False when none or unknown.
    bool ParseAudioMedia(RTSP_SDP_INFO& info) const;
    // Metadata: "m=application" with an rtpmap; its kind by encoding name.
    bool ParseMetadataMedia(RTSP_SDP_INFO& info) const;
    // The ONVIF back-channel: the first audio media marked "a=sendonly", with a known format.
    bool ParseBackChannelMedia(RTSP_SDP_INFO& info) const;

    // One media section (from its "m=" line to the next "m=" line): the index of its first line and
    // of the line after it; found false when there is none.
    struct Section {
        bool found = false;
        size_t first = 0;
        size_t end = 0;
    };
    // The first media section whose m= line starts with `media` ("m=video", "m=application").
    Section FindSection(std::string_view media) const;
    // The audio section for receive audio, or the back-channel's ("a=sendonly").
    Section FindAudioSection(bool backChannel) const;
    // The section's "a=control:" value; the session-level one when it has none. False when neither.
    bool GetControlUrl(const Section& section, std::string& url) const;

private:
    // The index of the first "m=" line at or after `from`; the line count when there is none.
    size_t NextMediaLine(size_t from) const;
    // Port and first payload type of the section's m= line (with an RTP/AVP profile).
    bool GetMediaFormat(const Section& section, int& payloadType) const;
    // The value of "a=rtpmap:<pt> " in the section, up to the line end.
    bool GetRtpMap(const Section& section, int payloadType, std::string& value) const;
    // The parameters of the section's "a=fmtp:<pt>" line as (name, value) pairs, blanks trimmed.
    std::vector<std::pair<std::string, std::string>> GetFmtp(const Section& section, int payloadType) const;
    bool ParseH264Fmtp(RTSP_SDP_INFO& info, const Section& section) const;
    bool ParseH265Fmtp(RTSP_SDP_INFO& info, const Section& section) const;
    void ParseMpeg4Config(RTSP_SDP_INFO& info, const Section& section) const;
    // The format of an audio section by the rules of receive audio or of the back-channel (they differ
    // in a few bit rates and in the dynamic types they know).
    bool ParseAudioFormat(const Section& section, RTSP_AUDIO_FORMAT& format, int& payloadType, bool backChannel) const;
    bool HasAttribute(const Section& section, std::string_view attribute) const;

    std::vector<std::string_view> m_lines;  // without their line ends
    std::string m_text;
};

// "rtsp://" URLs lose every ":554/" and "http://" URLs every ":80/" (the port becomes "/").
std::string StripDefaultPort(const std::string& url);

// The target of a SETUP from a control URL: absolute (or already below the base) as it is; "*" or
// empty gives the base; otherwise base + "/" + control (one "/" added only when neither has one).
// The base is the content base, or the request URL when there was none.
std::string ResolveControlUrl(const std::string& control, const std::string& contentBase,
                              const std::string& requestUrl);

// The channels of the first "interleaved=" of a reply's header text: its value up to the next ";" anywhere
// after it, the numbers before and after its "-". False (channels untouched) without such a value.
bool ParseInterleaved(std::string_view reply, int& rtpChannel, int& rtcpChannel);
