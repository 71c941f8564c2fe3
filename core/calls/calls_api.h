#pragma once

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
};

} // namespace palvio
