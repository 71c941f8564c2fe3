/*
 * Reads the two session descriptions a call exchanges. The caller's offer is parsed and searched
 * for the payload type it gives Opus, and the answer is checked for audio in both directions. Both
 * checks look only at "audio" media and treat port 0 as a refused line, as SDP does.
 */
#include "core/calls/call_sdp.h"

#include <stdexcept>

namespace palvio::calls {

QString sdpText(const GstSDPMessage *sdp) {
    gchar *text = gst_sdp_message_as_text(sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

Offer readOffer(const QString &text) {
    GstSDPMessage *raw = nullptr;
    gst_sdp_message_new(&raw);
    // The holder gets the pointer before parsing, so the throws below have no cleanup of their
    // own; raw stays usable for as long as offer lives.
    Offer offer{Sdp(raw)};
    const QByteArray utf8 = text.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(utf8.constData()),
                                     guint(utf8.size()), raw) != GST_SDP_OK ||
        gst_sdp_message_medias_len(raw) == 0)
        throw std::runtime_error("the offer is not a session description with media");
    bool audio = false;
    // The search goes on past an audio line that has no Opus and stops at the first usable payload
    // type.
    for (guint i = 0; i < gst_sdp_message_medias_len(raw) && offer.opusPayloadType < 0; ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(raw, i);
        if (qstrcmp(gst_sdp_media_get_media(media), "audio") != 0 ||
            gst_sdp_media_get_port(media) == 0)
            continue;
        audio = true;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
            if (qstrcmp(attribute->key, "rtpmap") != 0 || !attribute->value)
                continue;
            // "111 opus/48000/2"
            const QString value = QString::fromUtf8(attribute->value);
            const qsizetype space = value.indexOf(QLatin1Char(' '));
            // For "111 opus/48000/2" the space is at 3, so the type is "111" and the codec is what
            // follows. A value that starts with a space has no type and is passed over.
            if (space > 0 &&
                value.mid(space + 1).startsWith(QLatin1String("opus/"), Qt::CaseInsensitive)) {
                bool ok = false;
                const int type = value.left(space).toInt(&ok);
                // RTP payload types have seven bits, so 127 is the highest.
                if (ok && type >= 0 && type < 128) {
                    offer.opusPayloadType = type;
                    break;
                }
            }
        }
    }
    if (!audio)
        throw std::runtime_error("the offer has no audio");
    // An offer with only "0 PCMU/8000" ends here: audio was found, but the type is still -1.
    if (offer.opusPayloadType < 0)
        throw std::runtime_error("the offer's audio has no Opus");
    return offer;
}

bool answerSends(const GstSDPMessage *sdp) {
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(sdp, i);
        if (qstrcmp(gst_sdp_media_get_media(media), "audio") != 0)
            continue;
        // The first audio line decides. The attribute has to be written out, so "recvonly" and a
        // line with no direction both give false.
        return gst_sdp_media_get_port(media) != 0 &&
               gst_sdp_media_get_attribute_val(media, "sendrecv") != nullptr;
    }
    return false;
}

} // namespace palvio::calls
