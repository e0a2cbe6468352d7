// Header text both ways: the request headers that http_request builds from a
// script's ds_map, and the response headers a request thread reads into the
// request's headers map.
#pragma once

#include <cstdint>
#include <string>

struct HTTP_REQ_CONTEXT;

// The header block for a request, one "key: value\r\n" line a pair of the
// map in its iteration order, keys and values as text (numbers as text). A
// "Content-Length" key (any case) with a text value holding a number of 0 or
// more lowers *contentLength to it (or sets it while it is negative); the
// line of the key spelt exactly "Content-Length" then carries *contentLength
// once that is 0 or more.
// A "Cookie" key (any case) with a text value sets *cookies. A pair whose key
// is empty or holds ':', or whose key or value holds CR or LF, is left out
// with a debug-console line naming the key. An index that names no live map
// gives the empty text. Reads the map under "DsMutex". Main thread.
std::string HttpReq_BuildHeaders(int32_t map, int32_t* contentLength, bool* cookies);

// Adds the pairs of the raw response headers to the request's headers map
// under "DsMutex": the text is cut at every CR and LF, a piece holding ": "
// gives the key before the first ": " and the text after it, the first of
// equal keys wins, other pieces (the status line) are passed over. A map no
// longer there (destroyed, or its slot reused) logs "Unable to find
// ResponseHeaders map\n" and adds nothing. Any thread.
void HttpReq_ParseResponseHeaders(HTTP_REQ_CONTEXT* context, const char* rawHeaders);
