// The HTTP client contract: what a backend must provide so that the runner's
// request threads can make transfers. The runner talks to this interface
// only; the libcurl backend (platform/http/curl) is the real one and the null
// backend fails every transfer cleanly.
//
// A backend must provide:
//   Open      process-wide set-up, made by the first request (idempotent).
//   CrackUrl  the URL split into host, port, user, password and path.
//   Perform   one whole transfer, reporting the final response's head once
//             and then its body in chunks, polling the sink to go on.
//   ErrorText the message for one of its error codes.
// Every function but Open may be called from several request threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// URL schemes, numbered as the request contexts record them.
enum HttpUrlScheme : int32_t {
    HTTP_SCHEME_UNKNOWN = -1,
    HTTP_SCHEME_HTTP = 3,
    HTTP_SCHEME_HTTPS = 4,
};

// The parts of a request URL; a part that is absent has its has-flag clear.
struct HttpUrlParts {
    std::string host;
    std::string path;  // the path with its query
    std::string user;
    std::string password;
    bool hasUser = false;
    bool hasPassword = false;
    uint16_t port = 0;
    int32_t scheme = HTTP_SCHEME_UNKNOWN;
};

// Where a failed URL split stopped: the URL could not be read at all, or one
// of its parts could not be taken out.
enum class HttpUrlStep { Canonicalize, Crack };

// Where a transfer stopped: making the transfer, setting up the request,
// sending it (nothing of the response arrived), or reading the response.
enum class HttpStage { Connect, Open, Send, Read };

// One transfer as the request thread asks for it.
struct HttpTransferRequest {
    const HttpUrlParts* parts = nullptr;
    bool secure = false;             // TLS, whatever the scheme says
    const char* method = "GET";      // "GET", "POST" or any other verb
    const char* headers = nullptr;   // header lines split by CR and LF, or null
    const uint8_t* body = nullptr;   // copied before the transfer starts
    size_t bodyLength = 0;
    bool hasBody = false;
    int32_t connectTimeoutMs = 60000;
    // A transfer that moves less than a byte a second for this long fails
    // (a stalled server must not hold a request thread for ever).
    int32_t stallTimeoutSeconds = 60;
    bool noCookies = false;          // neither send nor store cookies
};

// The head of the final response (redirects and interim responses are not
// reported).
struct HttpResponseHead {
    int32_t statusCode = 0;
    const char* rawHeaders = "";     // the status line and header lines, each ending CR LF
    int64_t contentLength = -1;      // -1 when the response announced none
};

// What a transfer reports to; called on the thread that runs Perform.
class HttpTransferSink {
public:
    virtual ~HttpTransferSink() = default;
    // The request is set up and about to be sent.
    virtual void Opened() = 0;
    // The final response's head; false stops the transfer.
    virtual bool Headers(const HttpResponseHead& head) = 0;
    // A chunk of the body (at most 32768 bytes); false stops the transfer.
    virtual bool Body(const uint8_t* bytes, size_t length) = 0;
    // Polled while the transfer runs; false stops it.
    virtual bool KeepGoing() = 0;
};

// 0 when the transfer ended well; else the backend's error code and where it
// stopped.
struct HttpTransferResult {
    int32_t code = 0;
    HttpStage stage = HttpStage::Connect;
};

class HttpBackend {
public:
    virtual ~HttpBackend() = default;
    // Makes the process-wide set-up with the agent text; 0 or an error code.
    // Main thread.
    virtual int32_t Open(const char* agent) = 0;
    // Splits the URL; 0, or an error code with the step that failed (the
    // parts are then left empty).
    virtual int32_t CrackUrl(const char* url, HttpUrlParts* parts, HttpUrlStep* failed) = 0;
    // Runs one transfer to its end.
    virtual HttpTransferResult Perform(const HttpTransferRequest& request, HttpTransferSink& sink) = 0;
    // The message for an error code of this backend.
    virtual std::string ErrorText(int32_t code) = 0;
};
