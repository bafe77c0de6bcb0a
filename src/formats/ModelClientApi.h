#pragma once
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "formats/IModelClient.h"

namespace Rov::Uridodu {

class HttpClient;

// Fetches a transaction set's format-set document from the format web
// service with one HTTPS GET.
//
// The subscription key travels in the query because the service's protocol
// asks for it there; it is sent over TLS with the peer and host verified and
// never appears in a failure message or in anything printed.
class ModelClientApi : public IModelClient {
public:
    // The time-out of every request, covering sending it and receiving the
    // whole answer.
    static constexpr std::chrono::milliseconds DefaultTimeout{60000};

    // A client of the service at the address the library was built with
    // (X12TOOLS_FORMAT_SERVICE_URL). Replaces the shared HTTP client (Init).
    ModelClientApi(std::string subscriptionKey, std::string pathSegment);

    // A client of the service at serviceAddress (absolute, ending in "/").
    // Plain http:// is refused unless allowPlainHttp is set, which only tests
    // talking to a loopback server do. An answer's body may hold at most
    // maxBodySize bytes (tests make it small). Replaces the shared HTTP
    // client (Init).
    ModelClientApi(std::string subscriptionKey, std::string pathSegment, std::string serviceAddress,
                   std::chrono::milliseconds timeout, bool allowPlainHttp,
                   std::size_t maxBodySize = MaxFormatSetSize);

    // Replaces the HTTP client shared by all instances with a new one.
    // Requests under way keep the client they were sent with.
    static void Init();

    // For the library's unload: drops the shared HTTP client and, when this
    // library initialised libcurl and no request is under way, cleans up
    // libcurl's global state.
    static void ReleaseShared() noexcept;

    // Yields the answer's body on a 2xx status (possibly empty), an empty
    // buffer on a status that is neither success nor a handled failure (1xx,
    // an unfollowed 3xx). Fails with FormatNotFoundError on 400,
    // FormatServiceError on 401 to 599 and when the service cannot be
    // reached, TimeoutError when no complete answer arrives in time, and a
    // general failure naming the bound when a 2xx body would hold more than
    // MaxFormatSetSize bytes (reading stops there). Every status other than
    // 2xx first prints its name on a line of standard output; its body is
    // not read.
    std::future<FormatBytes> GetFormat(std::string_view format, std::string_view agency, std::string_view version,
                                       std::string_view message, std::string_view model) const override;

    // The address a request for these values goes to, query values
    // percent-encoded. Holds the subscription key: never print it.
    std::string RequestAddress(std::string_view format, std::string_view agency, std::string_view version,
                               std::string_view message, std::string_view model) const;

    // The name printed for an HTTP status ("NotFound" for 404), or its
    // decimal code when it has no name.
    static std::string StatusName(long status);

    // Percent-encodes a URI query value: every byte outside the unreserved
    // set (letters, digits, - . _ ~) becomes % and two upper-case hex digits.
    static std::string EncodeQueryValue(std::string_view value);

private:
    std::string _subscriptionKey;
    // The service's address, then the path segment, then "/v1".
    std::string _baseAddress;
    std::string _pathSegment;
    std::chrono::milliseconds _timeout;
    bool _allowPlainHttp;
    std::size_t _maxBodySize;
};

}  // namespace Rov::Uridodu
