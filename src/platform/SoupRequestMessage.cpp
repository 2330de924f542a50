/*
 * Checks all the headers of a request before it builds the libsoup message, so a bad header
 * returns with nothing to free; on success the caller owns the message.
 */
#include "platform/SoupRequestMessage.hpp"

namespace aurelune {

SoupMessage* newSoupRequestMessage(const HttpRequest& request, std::string& error) {
    for (const auto& [name, value] : request.headers) {
        if (!HttpClient::isValidHeader(name, value)) {
            error = "en-tête invalide";
            return nullptr;
        }
    }
    SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
    if (!message) {
        error = "adresse invalide";
        return nullptr;
    }
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    auto* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.headers) {
        // Replaces rather than appends: if a name comes twice, the last value wins.
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    if (request.body) {
        GBytes* body = g_bytes_new(request.body->data(), request.body->size());
        const char* type = request.contentType.empty() ? nullptr : request.contentType.c_str();
        soup_message_set_request_body_from_bytes(message, type, body);
        // The message keeps its own reference to the bytes, so ours is released here.
        g_bytes_unref(body);
    }
    return message;
}

} // namespace aurelune
