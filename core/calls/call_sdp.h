#pragma once

// Reading the caller's offer and checking the answer made for it.

#include "core/calls/call_gst.h"

#include <QString>

namespace palvio::calls {

// The SDP as text.
QString sdpText(const GstSDPMessage *sdp);

// The offer parsed, with the payload type the caller gave Opus on its first audio line.
struct Offer {
    Sdp sdp;
    int opusPayloadType = -1;
};

// Throws when the text is not a session description, has no audio or its audio has no Opus.
Offer readOffer(const QString &text);

// True when the answer's first audio line sends as well as receives.
bool answerSends(const GstSDPMessage *sdp);

} // namespace palvio::calls
