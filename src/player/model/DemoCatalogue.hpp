#pragma once
// The built-in demo items the library page can play without a provider:
// four public sample films and two public sample live streams.

#include <span>
#include <string_view>

namespace aurelune {

struct DemoEntry {
    std::string_view id;
    std::string_view title; // carries the work's attribution line
    std::string_view address;
    std::string_view kind; // "film" or "live"
};

std::span<const DemoEntry> demoCatalogue();

} // namespace aurelune
