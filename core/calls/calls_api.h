#pragma once

#include "core/calls/call_record.h"

#include <QCoroTask>
#include <QString>

namespace palvio {

class ApiClient;

// The call signalling operations. 401 raises SessionExpired; any other refusal ApiException
// ("That call could not be answered" unless the service says why).
class CallsApi {
public:
    static QCoro::Task<> answerCall(ApiClient *api, QString callId, QString sdp);
    static QCoro::Task<> rejectCall(ApiClient *api, QString callId);
    static QCoro::Task<> terminateCall(ApiClient *api, QString callId);
    // GET /api/calls: the log in the service's order (elements that are not objects left out)
    // and the calling status. 401 raises SessionExpired, other refusals ApiException "Request
    // failed (N)"; a "calls" that is not a list or a "calling" that is not an object (null counts
    // as absent for both) raises TransportError.
    static QCoro::Task<CallHistory> calls(ApiClient *api);
};

} // namespace palvio
