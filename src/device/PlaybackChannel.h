#pragma once
// A channel a player opened on a recorder's playback device: what every record of it carries.

#include <cstdint>
#include <string>

struct PlaybackChannel {
    int32_t displayHigh = 0;    // top 8 bits of the display channel: the record's streamId
    int32_t displayLow = 0;     // low 24 bits: the record's channel
    int32_t deviceChannel = 0;  // the recorder's channel, from 0
    int32_t streamChannel = 0;  // the record's streamIndex
    std::string text;           // the record's name
};
