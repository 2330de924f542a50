#pragma once
// The libsoup message of a request, shared by the main-loop and the
// worker-thread clients so that both send exactly the same thing: headers
// checked, the body with its type, redirects never followed.

#include "platform/HttpClient.hpp"

#include <libsoup/soup.h>

#include <string>

namespace aurelune {

// A new message; nullptr with `error` set when a header or the address is
// invalid.
SoupMessage* newSoupRequestMessage(const HttpRequest& request, std::string& error);

} // namespace aurelune
