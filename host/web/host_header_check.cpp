#include "web/host_header_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace orvane {
namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::optional<uint16_t> ParsePort(std::string_view text) {
  uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port == 0) {
    return std::nullopt;
  }
  return port;
}

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsAddressV6Character(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

}  // namespace

std::optional<HostHeader> ParseHostHeader(std::string_view value) {
  HostHeader header;
  std::string_view name;
  std::string_view rest;
  if (value.starts_with('[')) {
    const size_t close = value.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    name = value.substr(1, close - 1);
    rest = value.substr(close + 1);
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsAddressV6Character)) {
      return std::nullopt;
    }
  } else {
    const size_t colon = value.find(':');
    name = value.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon);
    if (name.ends_with('.')) {
      name.remove_suffix(1);
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
      return std::nullopt;
    }
  }
  if (!rest.empty()) {
    if (!rest.starts_with(':')) {
      return std::nullopt;
    }
    header.port = ParsePort(rest.substr(1));
    if (!header.port) {
      return std::nullopt;
    }
  }
  header.name = Lowered(name);
  return header;
}

bool IsOwnHost(std::string_view host_header, std::span<const std::string> own_names,
               uint16_t port) {
  const std::optional<HostHeader> header = ParseHostHeader(host_header);
  if (!header || header->port.value_or(80) != port) {
    return false;
  }
  return std::any_of(own_names.begin(), own_names.end(),
                     [&](const std::string& own) { return Lowered(own) == header->name; });
}

}  // namespace orvane
