/*
 * Gives tests blocking HTTP calls over one client: the JSON helpers build a request, pass it to
 * send and turn a missing answer into an empty result.
 */
#include "support/ModelServices.hpp"

#include "support/HttpExchange.hpp"

namespace aurelune::testing {

HttpClient& ModelServices::sharedHttpClient() {
    // Statics are destroyed in reverse order of construction, so the clock outlives the client
    // that was given it.
    static SystemClock clock;
    static HttpClient client(clock, HttpClient::Proxy::None);
    return client;
}

std::optional<HttpResponse> ModelServices::send(HttpRequest request) {
    return sendAndWait(http, std::move(request), 20);
}

json::Value ModelServices::getJson(const std::string& url) {
    HttpRequest request;
    request.url = url;
    auto answer = send(std::move(request));
    if (!answer || !answer->answered()) {
        return json::Value();
    }
    // The status is not looked at here: an error answer with a JSON body is parsed like a success.
    return json::parse(answer->body).value_or(json::Value());
}

std::optional<HttpResponse> ModelServices::postJson(const std::string& url,
                                                    const json::Value& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body.dump();
    request.contentType = "application/json";
    auto answer = send(std::move(request));
    // Redirects count as failures too: 299 passes, 300 gives nullopt.
    if (!answer || !answer->answered() || answer->status >= 300) {
        return std::nullopt;
    }
    return answer;
}

} // namespace aurelune::testing
