#pragma once
// What the resume check is given: standard base64 of a JSON object, or else
// the path of a file that holds one. Text that decodes as base64 is never
// read as a path. The object names the film's address ("url") and may give
// the resume offset ("start") and the film's full length ("duration").

#include <optional>
#include <string>

namespace aurelune {

struct ResumeCheckConfiguration {
    std::string url;
    double start = 156;
    double duration = 596.48;
};

// Nothing when the argument cannot be read, is not a JSON object or has no
// usable "url"; a "start" or "duration" that is not a number takes its
// default.
std::optional<ResumeCheckConfiguration> readResumeCheckConfiguration(const std::string& argument);

} // namespace aurelune
