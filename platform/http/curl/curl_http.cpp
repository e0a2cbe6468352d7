// The libcurl HTTP backend: one easy handle per transfer, one in-memory cookie
// store shared by the transfers that use cookies (never written to disk),
// redirects followed up to a bound, certificates verified, proxies as libcurl
// reads them from the environment.
#include "platform/http/curl/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/http/http_head.h"
#include "runner/core/platform.h"

namespace {

// URL errors are libcurl's URL-API codes moved above its transfer codes, so
// that one number tells both apart.
constexpr int32_t kUrlErrorBase = 1000;
// Redirects followed before a transfer fails.
constexpr long kMaxRedirects = 10;
// Body chunks are handed on in pieces of at most this size.
constexpr size_t kMaxChunk = 32768;

// The headers text split at CR and LF into libcurl's list.
curl_slist* HeaderList(const char* headers, bool* hasContentType) {
    // Null is libcurl's empty list, and the first append creates the real one.
    curl_slist* list = nullptr;
    *hasContentType = false;
    if (headers == nullptr) return list;
    // A string_view is not zero-terminated, so each line is copied into a string for libcurl.
    // curl_slist_append makes its own copy, and the temporary may end with the statement.
    HttpHead_ForEachLine(headers, [&](std::string_view line) {
        // The colon is part of the comparison, so a longer header name that merely begins the same
        // way does not count.
        if (HttpHead_StartsWithNoCase(line, "content-type:")) *hasContentType = true;
        // A line that cannot be added is left out; the list so far stays.
        if (curl_slist* longer = curl_slist_append(list, std::string(line).c_str())) list = longer;
    });
    // The caller owns the list and frees it with curl_slist_free_all.
    return list;
}

// One transfer's state while libcurl runs it.
struct Transfer {
    HttpTransferSink* sink = nullptr;
    // Restarted at each status line, so after a 302 followed by a 200 it holds the head of the 200
    // alone.
    std::string raw;          // the current response's head
    int32_t statusCode = 0;
    // Tells a redirect that libcurl will follow from a 3xx that ends the request, such as a 304
    // without a Location.
    bool hasLocation = false;
    // Set once and not cleared again. It keeps the head from being reported twice and later tells
    // a failed read from a failed send.
    bool headDelivered = false;
    // Has to agree with CURLOPT_FOLLOWLOCATION, which Connect() turns on, because OnHeader skips
    // redirect heads on the strength of it.
    bool following = true;
};

// The flag is set before the sink is asked, so a head the sink refuses is not offered again.
// rawHeaders points into transfer.raw, which OnHeader leaves alone from then on, so the pointer
// holds until Perform() returns.
bool DeliverHead(Transfer& transfer) {
    transfer.headDelivered = true;
    HttpResponseHead head;
    head.statusCode = transfer.statusCode;
    head.rawHeaders = transfer.raw.c_str();
    head.contentLength = HttpHead_ContentLength(transfer.raw);
    return transfer.sink->Headers(head);
}

// libcurl calls this once per header line, line end included, for every response of the transfer.
// Returning anything but the given length makes it abort with CURLE_WRITE_ERROR.
size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Trailers after the body are not part of the head.
    if (transfer.headDelivered) return length;
    const std::string_view line(bytes, length);
    // A status line begins a new response, so what the last one left is dropped. Without the reset
    // of hasLocation, a 302 with a Location followed by a 304 without one would make the 304 look
    // like another redirect.
    if (HttpHead_StartsWithNoCase(line, "HTTP/")) {
        transfer.raw.clear();
        transfer.hasLocation = false;
        transfer.statusCode = HttpHead_StatusCode(line);
    } else if (HttpHead_StartsWithNoCase(line, "location:")) {
        transfer.hasLocation = true;
    }
    // The blank line ends a head and is itself not added to raw.
    if (line == "\r\n" || line == "\n") {
        // Interim responses and the redirects that libcurl follows are not
        // the response the request ends with.
        const bool interim = transfer.statusCode / 100 == 1;
        // The status class comes from integer division: 302 / 100 is 3. A redirect past the limit
        // fails the transfer without its head having been delivered.
        const bool redirect = transfer.following && transfer.hasLocation && transfer.statusCode / 100 == 3;
        if (interim || redirect) return length;
        return DeliverHead(transfer) ? length : 0;
    }
    transfer.raw.append(bytes, length);
    return length;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Covers a body whose head was not delivered at its blank line, so the sink gets Headers()
    // before the first Body() in every case.
    if (!transfer.headDelivered && !DeliverHead(transfer)) return 0;
    // 70000 bytes go out as 32768, 32768 and 4464. An empty chunk skips the loop and returns 0,
    // which equals its length and so is no error.
    for (size_t offset = 0; offset < length; offset += kMaxChunk) {
        const size_t chunk = std::min(kMaxChunk, length - offset);
        if (!transfer.sink->Body(reinterpret_cast<const uint8_t*>(bytes) + offset, chunk)) return 0;
    }
    return length;
}

// A nonzero return makes libcurl abort the transfer. It also calls this about once a second while
// no data moves, so KeepGoing() can stop a stalled transfer as well.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->sink->KeepGoing() ? 0 : 1;
}

// Open() must have succeeded before Perform(), which reads share_ and agent_ without taking
// openLock_. Each transfer has an easy handle of its own, so what transfers have in common is the
// agent and the cookie share.
class CurlHttpBackend final : public HttpBackend {
public:
    // Transfers have to be over by now, because libcurl refuses to free a share that a handle
    // still uses. The clean-up calls the lock callbacks, for which shareLock_ still exists at this
    // point.
    ~CurlHttpBackend() override {
        if (share_ != nullptr) curl_share_cleanup(share_);
    }

    // Later calls return 0 and keep the first agent. The lock makes simultaneous first calls
    // create a single share.
    int32_t Open(const char* agent) override {
        SRWLockGuard lock(&openLock_);
        if (share_ != nullptr) return 0;
        // libcurl's global set-up is made once for the process and kept.
        static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
        // The result sits in a static, so a failed global set-up is not tried again and later
        // calls return the same code.
        if (global != CURLE_OK) return global;
        CURLSH* share = curl_share_init();
        if (share == nullptr) return CURLE_OUT_OF_MEMORY;
        // Cookies may be touched by transfers on several threads, and libcurl does no locking of
        // its own for a share. The callbacks find their lock through this, so the backend must not
        // move while the share exists.
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        const CURLSHcode shared = curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        // Share codes are a separate enumeration from CURLcode. Returned as they are, ErrorText()
        // would give them the text of an unrelated transfer error.
        if (shared != CURLSHE_OK) {
            curl_share_cleanup(share);
            return CURLE_OUT_OF_MEMORY;
        }
        agent_ = agent != nullptr ? agent : "";
        // A set share_ is what marks the backend as opened, so it comes last.
        share_ = share;
        return 0;
    }

    int32_t CrackUrl(const char* url, HttpUrlParts* parts, HttpUrlStep* failed) override {
        *parts = HttpUrlParts{};
        // The parts are gathered in a local and moved out at the end, so after a failure the
        // caller sees default parts and not half a URL. *failed is written only on failure.
        CURLU* handle = curl_url();
        if (handle == nullptr) {
            *failed = HttpUrlStep::Canonicalize;
            return kUrlErrorBase + CURLUE_OUT_OF_MEMORY;
        }
        struct Release {
            CURLU* handle;
            ~Release() { curl_url_cleanup(handle); }
        } release{handle};
        // Spaces are accepted and encoded, and unknown schemes are parsed too. No flag supplies a
        // missing scheme, so a bare host and path is refused here.
        CURLUcode code = curl_url_set(handle, CURLUPART_URL, url != nullptr ? url : "",
                                      CURLU_ALLOW_SPACE | CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME);
        if (code != CURLUE_OK) {
            *failed = HttpUrlStep::Canonicalize;
            return kUrlErrorBase + code;
        }
        HttpUrlParts cracked;
        std::string scheme, port, query;
        code = Get(handle, CURLUPART_SCHEME, 0, &scheme, nullptr);
        if (code == CURLUE_OK) code = Get(handle, CURLUPART_HOST, 0, &cracked.host, nullptr);
        // Fills in the scheme's usual port if the URL names none, 443 for https. An unknown scheme
        // has none, so without an explicit port it fails here.
        if (code == CURLUE_OK) code = Get(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT, &port, nullptr);
        if (code == CURLUE_OK) code = Get(handle, CURLUPART_PATH, 0, &cracked.path, nullptr);
        if (code == CURLUE_OK) code = Get(handle, CURLUPART_QUERY, 0, &query, nullptr);
        // User and password are decoded, so "a%40b" becomes "a@b", because they go to libcurl as
        // separate options. Path and query stay encoded, as Connect() puts them back into a URL.
        if (code == CURLUE_OK) code = Get(handle, CURLUPART_USER, CURLU_URLDECODE, &cracked.user, &cracked.hasUser);
        if (code == CURLUE_OK)
            code = Get(handle, CURLUPART_PASSWORD, CURLU_URLDECODE, &cracked.password, &cracked.hasPassword);
        if (code != CURLUE_OK) {
            *failed = HttpUrlStep::Crack;
            return kUrlErrorBase + code;
        }
        // libcurl returns the query without its question mark: "/a" and "x=1" become "/a?x=1". An
        // empty query adds nothing, and a fragment is not kept.
        if (!query.empty()) cracked.path += "?" + query;
        // The cast loses nothing, since libcurl rejects ports above 65535 when it parses the URL.
        cracked.port = uint16_t(std::strtoul(port.c_str(), nullptr, 10));
        // Any other scheme leaves the field at its default and is not an error here.
        if (scheme == "http") cracked.scheme = HTTP_SCHEME_HTTP;
        if (scheme == "https") cracked.scheme = HTTP_SCHEME_HTTPS;
        *parts = std::move(cracked);
        return 0;
    }

    // Options are set first, then the sink hears Opened(), and only curl_easy_perform touches the
    // network. During it the callbacks feed the sink on this same thread.
    HttpTransferResult Perform(const HttpTransferRequest& request, HttpTransferSink& sink) override {
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return {CURLE_OUT_OF_MEMORY, HttpStage::Connect};
        Transfer transfer;
        transfer.sink = &sink;
        bool hasContentType = false;
        curl_slist* headers = nullptr;
        struct Release {
            CURL* easy;
            // A reference, because the list is built and lengthened after this guard is set up.
            // libcurl does not copy the list, so it is freed after the handle. As the guard is
            // declared after transfer, the handle is also gone before the state its callbacks use.
            curl_slist*& headers;
            ~Release() {
                curl_easy_cleanup(easy);
                curl_slist_free_all(headers);
            }
        } release{easy, headers};

        CURLcode code = Connect(easy, request);
        if (code != CURLE_OK) return {code, HttpStage::Connect};

        headers = HeaderList(request.headers, &hasContentType);
        code = OpenRequest(easy, request, hasContentType, &headers);
        // Has to follow OpenRequest(), which may append to the list or, if it was empty, create
        // it.
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        // Progress reporting is off by default in libcurl, and OnProgress would then not be
        // called.
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (code != CURLE_OK) return {code, HttpStage::Open};

        sink.Opened();
        code = curl_easy_perform(easy);
        // Connect() merely sets options, so a failed lookup or refused connection shows up here
        // and is reported as HttpStage::Send.
        if (code != CURLE_OK) return {code, transfer.headDelivered ? HttpStage::Read : HttpStage::Send};
        // A response without a body still has its head reported.
        if (!transfer.headDelivered && !DeliverHead(transfer)) return {CURLE_WRITE_ERROR, HttpStage::Read};
        // An HTTP error status is no failure at this level: a 404 also ends here, and the sink
        // learns of it from the head.
        return {};
    }

    std::string ErrorText(int32_t code) override {
        // 1003 is read as URL code 3, while 28 stays transfer code 28. This works as long as
        // transfer codes stay below kUrlErrorBase.
        if (code >= kUrlErrorBase) return curl_url_strerror(CURLUcode(code - kUrlErrorBase));
        return curl_easy_strerror(CURLcode(code));
    }

private:
    // Reads one part into *out. A missing user, password or query counts as success and leaves
    // *out and *present untouched, so the caller's initial values stand for "absent". Other
    // missing parts are errors.
    static CURLUcode Get(CURLU* handle, CURLUPart part, unsigned flags, std::string* out, bool* present) {
        char* text = nullptr;
        const CURLUcode code = curl_url_get(handle, part, &text, flags);
        if (code == CURLUE_OK) {
            *out = text;
            // The text was allocated by libcurl and has to be released by it.
            curl_free(text);
            if (present != nullptr) *present = true;
            return code;
        }
        // Parts a URL may leave out.
        if (code == CURLUE_NO_USER || code == CURLUE_NO_PASSWORD || code == CURLUE_NO_QUERY) return CURLUE_OK;
        return code;
    }

    // Rebuilds the URL from its parts, with the scheme taken from request.secure and not from
    // parts.scheme. The path already includes the query, and an empty one becomes "/".
    CURLcode Connect(CURL* easy, const HttpTransferRequest& request) {
        const HttpUrlParts& parts = *request.parts;
        std::string url = request.secure ? "https://" : "http://";
        url += parts.host;
        url += ':';
        url += std::to_string(parts.port);
        url += parts.path.empty() ? "/" : parts.path;
        // libcurl copies string options, so the local url may go away on return.
        CURLcode code = curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A request that began over TLS never follows a redirect to plain HTTP.
        if (code == CURLE_OK)
            code = curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.secure ? "https" : "http,https");
        // Together with the next option this is a stall limit and not a limit on total time: a
        // transfer fails after staying below 1 byte per second for that long. The time is at least
        // 1, because 0 would turn the check off.
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        if (code == CURLE_OK)
            code = curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1, request.stallTimeoutSeconds)));
        // Keeps libcurl from using signals for its timeouts, which would not suit transfers on
        // several threads.
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A value of 0 selects libcurl's own default limit and does not mean "no limit".
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Otherwise a proxy's reply to CONNECT would reach OnHeader, and its 200 would be
        // delivered as the head of the response.
        if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (code == CURLE_OK && parts.hasUser) code = curl_easy_setopt(easy, CURLOPT_USERNAME, parts.user.c_str());
        if (code == CURLE_OK && parts.hasPassword)
            code = curl_easy_setopt(easy, CURLOPT_PASSWORD, parts.password.c_str());
        // With noCookies set, the cookie engine stays off and the share is not attached, so stored
        // cookies are not sent and new ones are not kept.
        if (code == CURLE_OK && !request.noCookies) {
            // An empty cookie file turns the cookie engine on without a file.
            code = curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
            if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        }
        return code;
    }

    static CURLcode OpenRequest(CURL* easy, const HttpTransferRequest& request, bool hasContentType,
                                curl_slist** headers) {
        const std::string_view method(request.method != nullptr ? request.method : "GET");
        // An empty body on a GET is treated as no body. A GET with 5 bytes takes the body path
        // below, as do all methods other than GET and HEAD even when they have nothing to send.
        const bool withBody = request.hasBody && !(method == "GET" && request.bodyLength == 0);
        // NOBODY also tells libcurl to expect no response body. Merely renaming the method to HEAD
        // would leave it waiting for one.
        if (method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        if (!withBody && method == "GET") return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Must come before COPYPOSTFIELDS, which copies this many bytes. Without a size libcurl
        // would stop at the first zero byte.
        CURLcode code = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
        // The body is copied: the request's buffer receives the response.
        if (code == CURLE_OK)
            code = curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS,
                                    request.body != nullptr ? reinterpret_cast<const char*>(request.body) : "");
        // Setting post fields makes the request a POST, and this replaces just the method word.
        // libcurl keeps the word across redirects too.
        if (code == CURLE_OK && method != "POST")
            code = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
        // Only the caller's headers go out: no form type made up for a body,
        // and no wait for an interim "100 Continue".
        const char* removals[] = {hasContentType ? nullptr : "Content-Type:", "Expect:"};
        for (const char* removal : removals) {
            if (removal == nullptr) continue;
            curl_slist* longer = curl_slist_append(*headers, removal);
            // The old list is still in *headers and is freed by Perform(). Unlike in HeaderList(),
            // a failed append ends the request, because an unwanted header would otherwise go out.
            if (longer == nullptr) return CURLE_OUT_OF_MEMORY;
            *headers = longer;
        }
        return code;
    }

    // One lock serves shared and single access alike, since the unlock callback is not told which
    // was asked for.
    static void LockShare(CURL*, curl_lock_data, curl_lock_access, void* user) {
        SRWLock_Lock(&static_cast<CurlHttpBackend*>(user)->shareLock_);
    }
    static void UnlockShare(CURL*, curl_lock_data, void* user) {
        SRWLock_Unlock(&static_cast<CurlHttpBackend*>(user)->shareLock_);
    }

    // Kept apart from shareLock_, which libcurl takes through the callbacks even inside the
    // curl_share_cleanup that Open() calls while holding this one.
    SRWLock openLock_;
    SRWLock shareLock_;
    CURLSH* share_ = nullptr;
    std::string agent_;
};

}  // namespace

std::unique_ptr<HttpBackend> CurlHttp_CreateBackend() {
    return std::make_unique<CurlHttpBackend>();
}
