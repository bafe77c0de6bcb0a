#include "formats/ModelClientApi.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/Failures.h"
#include "text/Unicode.h"

namespace Rov::Uridodu {

namespace {

constexpr std::string_view ServiceAddress = X12TOOLS_FORMAT_SERVICE_URL;
static_assert(ServiceAddress.starts_with("https://") && ServiceAddress.ends_with('/'),
              "X12TOOLS_FORMAT_SERVICE_URL must be an https:// address ending in /");

// Set once this library has initialised libcurl; ReleaseShared undoes it.
std::atomic<bool> curlInitialised{false};
// Requests between their start and their end, in every client.
std::atomic<int> requestsUnderWay{0};

// libcurl wants one global initialisation before any other call. It is done
// on the first request's behalf, never when the library is loaded.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Failure("The HTTP client could not be initialised.");
        curlInitialised.store(true);
    });
}

std::string TimeoutText(std::chrono::milliseconds timeout) {
    const auto count = timeout.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " seconds" : std::to_string(count) + " milliseconds";
}

// Writes one whole line in a single call, so that lines of concurrent
// requests interleave only as whole lines.
void PrintLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// The HTTP client shared by every ModelClientApi. Connections are reused by
// keeping finished easy handles in an idle pool (an easy handle keeps its
// connections open); the DNS cache and TLS sessions are shared between
// handles through a share handle with locks. Connection caches themselves are
// not shared across threads, which libcurl does not support.
class HttpClient {
public:
    struct Response {
        long Status = 0;
        FormatBytes Body;
    };

    HttpClient() {
        InitCurlOnce();
        _share = curl_share_init();
        if (!_share) throw Failure("The HTTP client could not be initialised.");
        curl_share_setopt(_share, CURLSHOPT_LOCKFUNC, &HttpClient::Lock);
        curl_share_setopt(_share, CURLSHOPT_UNLOCKFUNC, &HttpClient::Unlock);
        curl_share_setopt(_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    ~HttpClient() {
        // Every request holds the client, so all handles are idle by now.
        for (CURL* handle : _idle) curl_easy_cleanup(handle);
        curl_share_cleanup(_share);
    }

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends a GET. Fails with TimeoutError when no complete answer arrives
    // in time, with a general failure naming the bound when a successful
    // answer's body would hold more than maxBodySize bytes, and with
    // FormatServiceError when the transfer fails otherwise. The body of an
    // answer that is no success is not read: the caller never uses it.
    // Failure texts come from curl_easy_strerror, never from the error
    // buffer, which may hold the address and with it the subscription key,
    // and never quote the body.
    Response Get(const std::string& address, std::chrono::milliseconds timeout, bool allowPlainHttp,
                 std::size_t maxBodySize) {
        struct UnderWay {
            UnderWay() noexcept { requestsUnderWay.fetch_add(1); }
            ~UnderWay() { requestsUnderWay.fetch_sub(1); }
        } underWay;
        Handle handle(*this);
        CURL* curl = handle.get();
        Response response;
        Receiver receiver{curl, &response.Body, maxBodySize};

        curl_easy_setopt(curl, CURLOPT_SHARE, _share);
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowPlainHttp ? "http,https" : "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Plain HTTP is only ever used towards a test's loopback server,
        // which a proxy from the environment must not intercept.
        if (allowPlainHttp) curl_easy_setopt(curl, CURLOPT_PROXY, "");
        // An answer that announces a longer body is refused before its body
        // comes; one that does not is stopped by Append at the bound.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodySize));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpClient::Append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);

        const CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            handle.Discard();
            throw TimeoutError("The format web service did not answer within " + TimeoutText(timeout) + ".");
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);
        const bool success = response.Status >= 200 && response.Status <= 299;
        if (code != CURLE_OK && response.Status != 0 && !success &&
            (receiver.Unread || code == CURLE_FILESIZE_EXCEEDED)) {
            // Stopped on purpose at the body of an answer that is no success.
            handle.Discard();
            response.Body.clear();
            return response;
        }
        if (receiver.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            handle.Discard();
            throw Failure("The format web service answered with " + IModelClient::OverLimitText(maxBodySize) +
                          ".");
        }
        if (code != CURLE_OK) {
            handle.Discard();
            throw FormatServiceError(curl_easy_strerror(code));
        }
        return response;
    }

private:
    // Where Append puts a body, and why it stopped.
    struct Receiver {
        CURL* Curl;
        FormatBytes* Body;
        std::size_t Limit;
        bool StatusKnown = false;
        bool Unread = false;    // the answer is no success: its body is not read
        bool TooLarge = false;  // the body would pass Limit
    };

    // An easy handle taken from the idle pool (or made) for one request and
    // put back afterwards, unless the request failed.
    class Handle {
    public:
        explicit Handle(HttpClient& client) : _client(client), _curl(client.Take()) {}
        ~Handle() {
            if (_curl) _client.GiveBack(_curl);
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        CURL* get() const { return _curl; }
        void Discard() {
            curl_easy_cleanup(_curl);
            _curl = nullptr;
        }

    private:
        HttpClient& _client;
        CURL* _curl;
    };

    CURL* Take() {
        {
            std::lock_guard lock(_idleLock);
            if (!_idle.empty()) {
                CURL* curl = _idle.back();
                _idle.pop_back();
                // Clears the options but keeps the open connections.
                curl_easy_reset(curl);
                return curl;
            }
        }
        CURL* curl = curl_easy_init();
        if (!curl) throw Failure("The HTTP client could not be initialised.");
        return curl;
    }

    void GiveBack(CURL* curl) {
        std::lock_guard lock(_idleLock);
        try {
            _idle.push_back(curl);
        } catch (...) {
            curl_easy_cleanup(curl);
        }
    }

    // Returning less than it was given stops the transfer.
    static size_t Append(char* data, size_t size, size_t count, void* target) {
        auto* receiver = static_cast<Receiver*>(target);
        const std::size_t n = size * count;
        if (!receiver->StatusKnown) {
            long status = 0;
            curl_easy_getinfo(receiver->Curl, CURLINFO_RESPONSE_CODE, &status);
            receiver->StatusKnown = true;
            receiver->Unread = status < 200 || status > 299;
        }
        if (receiver->Unread) return 0;
        FormatBytes& body = *receiver->Body;
        if (n > receiver->Limit - body.size()) {
            receiver->TooLarge = true;
            return 0;
        }
        try {
            body.insert(body.end(), data, data + n);
        } catch (...) {
            return 0;  // makes the transfer fail instead of throwing through libcurl
        }
        return n;
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<HttpClient*>(self)->_locks[Slot(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<HttpClient*>(self)->_locks[Slot(data)].unlock();
    }
    static std::size_t Slot(curl_lock_data data) {
        const auto slot = static_cast<std::size_t>(data);
        return slot < CURL_LOCK_DATA_LAST ? slot : 0;
    }

    CURLSH* _share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> _locks;
    std::mutex _idleLock;
    std::vector<CURL*> _idle;
};

namespace {

// The shared client. A request copies the pointer when it is sent, so a
// client replaced by Init lives on until its last request has finished.
struct SharedClient {
    std::mutex Lock;
    std::shared_ptr<HttpClient> Client;
};

// The shared client's holder once made, for ReleaseShared.
std::atomic<SharedClient*> madeShared{nullptr};

// Made on first use in storage of its own and never destroyed: tearing
// libcurl handles down from an exit handler could run after the TLS library
// has cleaned itself up. Only the library's unload empties it
// (ReleaseShared); the holder itself stays valid to the end.
SharedClient& Shared() {
    alignas(SharedClient) static unsigned char storage[sizeof(SharedClient)];
    static SharedClient* const shared = [] {
        auto* made = new (storage) SharedClient();
        madeShared.store(made);
        return made;
    }();
    return *shared;
}

std::shared_ptr<HttpClient> CurrentClient() {
    SharedClient& shared = Shared();
    {
        std::lock_guard lock(shared.Lock);
        if (shared.Client) return shared.Client;
    }
    ModelClientApi::Init();
    std::lock_guard lock(shared.Lock);
    return shared.Client;
}

}  // namespace

ModelClientApi::ModelClientApi(std::string subscriptionKey, std::string pathSegment)
    : ModelClientApi(std::move(subscriptionKey), std::move(pathSegment), std::string(ServiceAddress), DefaultTimeout,
                     false) {}

ModelClientApi::ModelClientApi(std::string subscriptionKey, std::string pathSegment, std::string serviceAddress,
                               std::chrono::milliseconds timeout, bool allowPlainHttp, std::size_t maxBodySize)
    : _subscriptionKey(std::move(subscriptionKey)),
      _pathSegment(std::move(pathSegment)),
      _timeout(timeout),
      _allowPlainHttp(allowPlainHttp),
      _maxBodySize(maxBodySize) {
    const bool secure = Unicode::StartsWithNoCase(serviceAddress, "https://");
    const bool plain = Unicode::StartsWithNoCase(serviceAddress, "http://");
    if (!(secure || (plain && allowPlainHttp)) || serviceAddress.back() != '/')
        throw std::invalid_argument("The format web service address must be an https:// address ending in /.");
    _baseAddress = std::move(serviceAddress) + _pathSegment + "/v1";
    Init();
}

void ModelClientApi::Init() {
    auto client = std::make_shared<HttpClient>();
    SharedClient& shared = Shared();
    std::shared_ptr<HttpClient> previous;
    {
        std::lock_guard lock(shared.Lock);
        previous = std::exchange(shared.Client, std::move(client));
    }
    // previous is released here, outside the lock; requests still holding it
    // keep it alive.
}

void ModelClientApi::ReleaseShared() noexcept {
    try {
        if (SharedClient* shared = madeShared.load()) {
            std::shared_ptr<HttpClient> client;
            {
                std::lock_guard lock(shared->Lock);
                client = std::move(shared->Client);
            }
            // A request still under way keeps the client through its own
            // reference; otherwise its handles are cleaned up here.
        }
    } catch (...) {
        return;
    }
    // libcurl's global state is cleaned only when this library set it up and
    // none of its requests is under way, and only where libcurl's global
    // init and cleanup are thread-safe: then a host thread using libcurl at
    // the same time is not disturbed, and libcurl counts initialisations, so
    // a host that initialised it too keeps it initialised.
    if (requestsUnderWay.load() != 0) return;
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (version == nullptr || (version->features & CURL_VERSION_THREADSAFE) == 0) return;
    if (curlInitialised.exchange(false)) curl_global_cleanup();
}

std::string ModelClientApi::EncodeQueryValue(std::string_view value) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string ModelClientApi::RequestAddress(std::string_view format, std::string_view agency,
                                           std::string_view version, std::string_view message,
                                           std::string_view model) const {
    std::string address = _baseAddress;
    address += "/format?format=";
    address += EncodeQueryValue(format);
    address += "&agency=";
    address += EncodeQueryValue(agency);
    address += "&version=";
    address += EncodeQueryValue(version);
    address += "&message=";
    address += EncodeQueryValue(message);
    address += "&subscription-key=";
    address += EncodeQueryValue(_subscriptionKey);
    if (!model.empty()) {
        address += "&model=";
        address += EncodeQueryValue(model);
    }
    return address;
}

std::string ModelClientApi::StatusName(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "SwitchingProtocols";
        case 102: return "Processing";
        case 103: return "EarlyHints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "NonAuthoritativeInformation";
        case 204: return "NoContent";
        case 205: return "ResetContent";
        case 206: return "PartialContent";
        case 207: return "MultiStatus";
        case 208: return "AlreadyReported";
        case 226: return "IMUsed";
        case 300: return "MultipleChoices";
        case 301: return "MovedPermanently";
        case 302: return "Found";
        case 303: return "SeeOther";
        case 304: return "NotModified";
        case 305: return "UseProxy";
        case 306: return "Unused";
        case 307: return "TemporaryRedirect";
        case 308: return "PermanentRedirect";
        case 400: return "BadRequest";
        case 401: return "Unauthorized";
        case 402: return "PaymentRequired";
        case 403: return "Forbidden";
        case 404: return "NotFound";
        case 405: return "MethodNotAllowed";
        case 406: return "NotAcceptable";
        case 407: return "ProxyAuthenticationRequired";
        case 408: return "RequestTimeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "LengthRequired";
        case 412: return "PreconditionFailed";
        case 413: return "RequestEntityTooLarge";
        case 414: return "RequestUriTooLong";
        case 415: return "UnsupportedMediaType";
        case 416: return "RequestedRangeNotSatisfiable";
        case 417: return "ExpectationFailed";
        case 421: return "MisdirectedRequest";
        case 422: return "UnprocessableEntity";
        case 423: return "Locked";
        case 424: return "FailedDependency";
        case 426: return "UpgradeRequired";
        case 428: return "PreconditionRequired";
        case 429: return "TooManyRequests";
        case 431: return "RequestHeaderFieldsTooLarge";
        case 451: return "UnavailableForLegalReasons";
        case 500: return "InternalServerError";
        case 501: return "NotImplemented";
        case 502: return "BadGateway";
        case 503: return "ServiceUnavailable";
        case 504: return "GatewayTimeout";
        case 505: return "HttpVersionNotSupported";
        case 506: return "VariantAlsoNegotiates";
        case 507: return "InsufficientStorage";
        case 508: return "LoopDetected";
        case 510: return "NotExtended";
        case 511: return "NetworkAuthenticationRequired";
        default: return std::to_string(status);
    }
}

std::future<FormatBytes> ModelClientApi::GetFormat(std::string_view format, std::string_view agency,
                                                   std::string_view version, std::string_view message,
                                                   std::string_view model) const {
    return std::async(std::launch::deferred,
                      [address = RequestAddress(format, agency, version, message, model), timeout = _timeout,
                       allowPlainHttp = _allowPlainHttp, maxBodySize = _maxBodySize, format = std::string(format),
                       agency = std::string(agency),
                       version = std::string(version), message = std::string(message),
                       model = std::string(model)]() -> FormatBytes {
                          // The client current when the request is sent.
                          const std::shared_ptr<HttpClient> client = CurrentClient();
                          HttpClient::Response response =
                              client->Get(address, timeout, allowPlainHttp, maxBodySize);
                          const long status = response.Status;
                          if (status >= 200 && status <= 299) return std::move(response.Body);

                          PrintLine(StatusName(status));
                          if (status == 400) {
                              if (model.empty())
                                  throw FormatNotFoundError("Format not found in Pellavine for format=" + format +
                                                            " agency=" + agency + " version=" + version +
                                                            " message=" + message);
                              throw FormatNotFoundError("Format not found in Pellavine for model=" + model +
                                                        " message=" + message + ".");
                          }
                          if (status == 401) throw FormatServiceError("Invalid API key");
                          // A failing service (5xx) is not a missing format: it is reported
                          // as a service failure like the other refusals.
                          if (status >= 402 && status <= 599)
                              throw FormatServiceError("Can't connect to Pellavine API. HTTP code " +
                                                       std::to_string(status));
                          return {};
                      });
}

}  // namespace Rov::Uridodu
