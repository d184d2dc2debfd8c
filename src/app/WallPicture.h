#pragma once
// A player's decoded picture on a video wall: its description and its hand-over to a wall channel.

#include "display/qt/wall/D3Display.h"
#include "player/PlayerDisplay.h"

#include <string>

// The wall's description of a player's picture.
DisplayFrameInfo MakeFrameInfo(const FrameCaption& caption);
// A decoded picture to a wall channel: by reference when the decoder shares it (the software decoder shares every
// picture), so that the channel keeps it to make its cell again; else made from the record's buffer, of which
// the channel keeps only what it showed. Non-zero when the wall took it.
int DrawDecodedPicture(CD3Display& wall, int channel, bool isTexture, const VDL_STREAM_DATA& picture,
                       const std::string& name, const DisplayFrameInfo& info, int rotation);
