#pragma once

#include "picture/read/codecs/Codecs.h"

// A decoder that runs in a helper program beside the executable, one process
// per file (HelperReply.h).
struct THelperCodec
{
    THelperDecoder Decoder; // which settings of SetDecoderHelper apply
    const char *Name;       // for the messages: "<Name>: <text>"
    const char *Program;    // the helper's file name beside the executable
    // The time the decode may take per pixel beyond the base time, known once
    // the helper has sent the size.
    double MillisecondsPerPixel;
};

// Decodes input in codec's helper program: the helper's crash, a time limit
// passed or a malformed reply are recorded failures like the helper's own.
// Pixels with transparency are composed over input.Background here; a
// profile the helper sends goes to result.ColourProfile. Any thread.
bool DecodeInHelper(const THelperCodec &codec, const TCodecInput &input, TDecodedPicture &picture,
                    TCodecResult &result);
