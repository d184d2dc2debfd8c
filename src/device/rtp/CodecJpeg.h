#pragma once
// Motion JPEG depacketiser (RFC 2435, types 0 and 1, with restart markers 64 and 65): rebuilds the
// JPEG header each frame's first packet implies, then appends the scan data.

#include "device/rtp/RTPCodec.h"

class CCodecJpeg : public CRTPCodec {
public:
    static constexpr int32_t kCodecID = 65;

    int32_t GetCodecID() const override { return kCodecID; }
    const char* GetCodecName() const override { return "JPEG"; }

protected:
    bool Depacketise(const RTP_HEADER& header, const uint8_t* payload, size_t length, CRTPFrameBuffer& frame,
                     bool& paramSetPacket) override;
    // Ends the frame with an EOI marker when the sender left it out.
    void FinishUnit(CRTPFrameBuffer& frame) override;

private:
    // Starts a frame from its first packet: header written, `pos` moved past the tables. False when
    // the packet cannot start one: dropped, or with `overflow` set when the frame would pass its cap.
    bool StartFrame(const uint8_t* p, size_t n, size_t& pos, uint32_t restartInterval, CRTPFrameBuffer& frame,
                    bool& overflow);

    size_t m_headerLength = 0;   // header bytes of the frame in progress
    uint8_t m_tables[128] = {};  // the last in-band tables, for frames that refer to them (length 0)
    uint8_t m_tablesQ = 0;       // their Q; 0 when none
};

// Writes the JPEG header (SOI, DQT, the four Annex K Huffman tables, SOF0, DRI when the restart
// interval is not 0, SOS) for a frame of the RFC 2435 type and size in 8-pixel units (0 = 2048
// pixels) at `frame`, which must have room for 611 bytes. Tables are 64 values in zig-zag order.
// Fills `info` and returns the header length: 605, or 611 with a restart interval.
size_t MakeJpegHeader(uint8_t* frame, int type, int widthUnits, int heightUnits, const uint8_t* lumaTable,
                      const uint8_t* chromaTable, uint32_t restartInterval, JPEG_HEADER_INFO& info);

// The quantisation tables (luminance then chrominance, zig-zag order) that RFC 2435 derives from a
// Q of 1 to 99.
void MakeJpegQuantTables(int q, uint8_t* lumaTable, uint8_t* chromaTable);
