// How a failed exchange is named, from its facts alone: what curl reported,
// the errno of the system call that failed, where the exchange stood, and
// what the layer found itself. One table; the end-to-end cases in
// failures_test.cpp and the hostile-server matrix show that the layer
// gathers these facts, in English and in German.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "platform/win32/win32.h"
#include "platform/wininet/internal/failure_class.h"

namespace dravenlok::wininet {
namespace {

struct Case {
    const char* name;
    FailureFacts facts;
    DWORD code;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

class FailureClass : public ::testing::TestWithParam<Case> {};

TEST_P(FailureClass, NamesTheCause)
{
    const Case& c = GetParam();
    EXPECT_EQ(ClassifyFailure(c.facts), c.code);
    EXPECT_NE(SystemMessageText(c.code), nullptr) << "a report would show no text";
}

using enum Transport;
using enum Phase;

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureClass,
    ::testing::Values(
        // Resets, wherever they come.
        Case{"ResetWhileSending", {.transport = SendFailed, .osError = ECONNRESET, .phase = Sending},
             ERROR_INTERNET_CONNECTION_RESET},
        Case{"BrokenPipeWhileSending", {.transport = SendFailed, .osError = EPIPE, .phase = Sending},
             ERROR_INTERNET_CONNECTION_RESET},
        Case{"ResetBeforeTheStatusLine",
             {.transport = ReceiveFailed, .osError = ECONNRESET, .phase = AwaitingStatus},
             ERROR_INTERNET_CONNECTION_RESET},
        Case{"ResetInTheHeaders",
             {.transport = ReceiveFailed, .osError = ECONNRESET, .phase = InHeaders},
             ERROR_INTERNET_CONNECTION_RESET},
        Case{"ResetInTheBody", {.transport = ReceiveFailed, .osError = ECONNRESET, .phase = InBody},
             ERROR_INTERNET_CONNECTION_RESET},
        Case{"ResetAfterTheLength",
             {.transport = ReceiveFailed, .osError = ECONNRESET, .phase = AfterLength},
             ERROR_INTERNET_CONNECTION_RESET},
        // Connecting.
        Case{"Refused", {.transport = ConnectFailed, .osError = ECONNREFUSED, .phase = Connecting},
             ERROR_INTERNET_CANNOT_CONNECT},
        Case{"RefusedWithoutAFreshErrno", {.transport = ConnectFailed, .phase = Connecting},
             ERROR_INTERNET_CANNOT_CONNECT},
        Case{"NetworkUnreachable",
             {.transport = ConnectFailed, .osError = ENETUNREACH, .phase = Connecting},
             ERROR_INTERNET_CANNOT_CONNECT},
        Case{"HostUnreachable",
             {.transport = ConnectFailed, .osError = EHOSTUNREACH, .phase = Connecting},
             ERROR_INTERNET_CANNOT_CONNECT},
        Case{"HostUnreachableInTheBody",
             {.transport = ReceiveFailed, .osError = EHOSTUNREACH, .phase = InBody},
             ERROR_INTERNET_CONNECTION_ABORTED},
        Case{"NameNotResolved", {.transport = NameNotResolved, .phase = Connecting},
             ERROR_INTERNET_NAME_NOT_RESOLVED},
        // Time-outs: curl's while connecting, the kernel's, and the layer's
        // own in every later phase.
        Case{"ConnectTimeOut", {.transport = TimedOut, .phase = Connecting}, ERROR_INTERNET_TIMEOUT},
        Case{"KernelConnectTimeOut",
             {.transport = ConnectFailed, .osError = ETIMEDOUT, .phase = Connecting},
             ERROR_INTERNET_TIMEOUT},
        Case{"KernelTimeOutInTheBody",
             {.transport = ReceiveFailed, .osError = ETIMEDOUT, .phase = InBody},
             ERROR_INTERNET_TIMEOUT},
        Case{"TimeOutWhileSending", {.phase = Sending, .timedOut = true}, ERROR_INTERNET_TIMEOUT},
        Case{"TimeOutBeforeTheStatusLine", {.phase = AwaitingStatus, .timedOut = true},
             ERROR_INTERNET_TIMEOUT},
        Case{"TimeOutInTheHeaders", {.phase = InHeaders, .timedOut = true}, ERROR_INTERNET_TIMEOUT},
        Case{"TimeOutInTheBody", {.phase = InBody, .timedOut = true}, ERROR_INTERNET_TIMEOUT},
        Case{"TimeOutAfterTheLength", {.phase = AfterLength, .timedOut = true},
             ERROR_INTERNET_TIMEOUT},
        // Answers cut short or not understood.
        Case{"BodyCutShort", {.transport = ClosedBeforeLength, .phase = InBody},
             ERROR_INTERNET_CONNECTION_ABORTED},
        Case{"ClosedInTheHeaders", {.transport = ClosedBeforeLength, .phase = InHeaders},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"MalformedChunk", {.transport = ReceiveFailed, .phase = InBody},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"ConnectionAbortedInTheBody",
             {.transport = ReceiveFailed, .osError = ECONNABORTED, .phase = InBody},
             ERROR_INTERNET_CONNECTION_ABORTED},
        Case{"EmptyReply", {.transport = NothingReceived, .phase = AwaitingStatus},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"MalformedStatusLine", {.transport = MalformedAnswer, .phase = InHeaders},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"OverlongStatusLine", {.transport = OutOfMemory, .phase = AwaitingStatus},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"OverlongHeaderLine", {.transport = OutOfMemory, .phase = InHeaders},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        // Through a proxy: the proxy is what failed until it answers.
        Case{"ProxyCannotBeReached", {.transport = ConnectFailed, .osError = ECONNREFUSED,
                                      .phase = Connecting, .proxyUnreachable = true},
             ERROR_INTERNET_PROXY_SERVER_UNREACHABLE},
        Case{"ProxySilent", {.phase = AwaitingStatus, .timedOut = true, .throughProxy = true},
             ERROR_INTERNET_PROXY_SERVER_UNREACHABLE},
        Case{"ProxyClosesWithoutAnswer",
             {.transport = NothingReceived, .phase = AwaitingStatus, .throughProxy = true},
             ERROR_INTERNET_PROXY_SERVER_UNREACHABLE},
        Case{"ProxyResetsBeforeAnswering",
             {.transport = ReceiveFailed, .osError = ECONNRESET, .phase = AwaitingStatus,
              .throughProxy = true},
             ERROR_INTERNET_PROXY_SERVER_UNREACHABLE},
        Case{"ProxyAnsweredThenTheBodyStalls",
             {.phase = InBody, .timedOut = true, .throughProxy = true}, ERROR_INTERNET_TIMEOUT},
        Case{"ProxyAnswerCutInTheHeaders",
             {.transport = ClosedBeforeLength, .phase = InHeaders, .throughProxy = true},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"HeaderBlockTooLarge",
             {.transport = WriteRefused, .phase = InHeaders, .headersTooLarge = true},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"NoStatusLine", {.transport = WriteRefused, .phase = InHeaders, .noStatusLine = true},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"ChunkFramingTooLong",
             {.transport = WriteRefused, .phase = InBody, .badFraming = true},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"UnknownHttpVersion", {.transport = UnsupportedProtocol, .phase = InHeaders},
             ERROR_HTTP_INVALID_SERVER_RESPONSE},
        Case{"UnknownScheme", {.transport = UnsupportedProtocol, .phase = Connecting},
             ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        // The machine ran out: no descriptor, no memory.
        Case{"NoDescriptorInTheProcess",
             {.transport = ConnectFailed, .osError = EMFILE, .phase = Connecting},
             ERROR_TOO_MANY_OPEN_FILES},
        Case{"NoDescriptorInTheSystem",
             {.transport = ConnectFailed, .osError = ENFILE, .phase = Connecting},
             ERROR_TOO_MANY_OPEN_FILES},
        Case{"NoDescriptorForTheLookup",
             {.transport = NameNotResolved, .osError = EMFILE, .phase = Connecting},
             ERROR_TOO_MANY_OPEN_FILES},
        Case{"NoMemoryForTheSocket",
             {.transport = ConnectFailed, .osError = ENOMEM, .phase = Connecting},
             ERROR_NOT_ENOUGH_MEMORY},
        Case{"NoBufferSpaceWhileSending",
             {.transport = SendFailed, .osError = ENOBUFS, .phase = Sending},
             ERROR_NOT_ENOUGH_MEMORY},
        Case{"OutOfMemoryInTheBody", {.transport = OutOfMemory, .phase = InBody},
             ERROR_NOT_ENOUGH_MEMORY},
        // The rest.
        Case{"BodyGoneForAResend", {.transport = RewindFailed, .phase = Sending},
             ERROR_INTERNET_CONNECTION_ABORTED},
        Case{"BadUrl", {.transport = BadUrl, .phase = Connecting}, ERROR_INTERNET_INVALID_URL},
        Case{"Cancelled", {.transport = Cancelled, .phase = InBody},
             ERROR_INTERNET_OPERATION_CANCELLED},
        Case{"RefusedByACallbackForNoReason", {.transport = WriteRefused, .phase = InBody},
             ERROR_INTERNET_INTERNAL_ERROR},
        Case{"Unexpected", {.transport = Other, .phase = InBody}, ERROR_INTERNET_INTERNAL_ERROR}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace dravenlok::wininet
