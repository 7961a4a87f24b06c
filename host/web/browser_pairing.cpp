#include "web/browser_pairing.h"

#include <algorithm>
#include <cctype>

#include "base/logger.h"

namespace orvane {
namespace {

constexpr std::string_view kDeviceIdPrefix = "web-";
constexpr size_t kDeviceIdHexDigits = 32;

bool IsDeviceId(std::string_view id) {
  return id.size() == kDeviceIdPrefix.size() + kDeviceIdHexDigits &&
         id.starts_with(kDeviceIdPrefix) &&
         std::all_of(id.begin() + kDeviceIdPrefix.size(), id.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Printable UTF-8: no control characters, which would reach the log and the trust file.
bool IsPrintableName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Reads a length byte and that many bytes from `bytes` at `at`, moving `at` past them.
std::optional<std::span<const uint8_t>> ReadField(std::span<const uint8_t> bytes, size_t& at) {
  if (at >= bytes.size()) {
    return std::nullopt;
  }
  const size_t length = bytes[at++];
  if (bytes.size() - at < length) {
    return std::nullopt;
  }
  const std::span<const uint8_t> field = bytes.subspan(at, length);
  at += length;
  return field;
}

std::string Text(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::optional<BrowserHello> ParseBrowserHello(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes[0] != kBrowserHelloType) {
    return std::nullopt;
  }
  size_t at = 1;
  const auto id = ReadField(bytes, at);
  const auto name = id ? ReadField(bytes, at) : std::nullopt;
  const auto proof = name ? ReadField(bytes, at) : std::nullopt;
  if (!proof || at != bytes.size() ||
      (!proof->empty() && proof->size() != TrustStore::kProofSize) ||
      name->size() > kMaxBrowserNameBytes) {
    return std::nullopt;
  }
  BrowserHello hello{Text(*id), Text(*name), {proof->begin(), proof->end()}};
  if (!IsDeviceId(hello.device_id) || !IsPrintableName(hello.name)) {
    return std::nullopt;
  }
  return hello;
}

std::optional<std::string> DtlsFingerprint(std::string_view sdp) {
  std::optional<std::string> found;
  constexpr std::string_view kAttribute = "a=fingerprint:";
  while (!sdp.empty()) {
    const size_t end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    sdp = end == std::string_view::npos ? std::string_view() : sdp.substr(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (!line.starts_with(kAttribute)) {
      continue;
    }
    line.remove_prefix(kAttribute.size());
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0 || space + 1 == line.size()) {
      return std::nullopt;
    }
    std::string fingerprint;
    for (const char c : line.substr(0, space)) {
      fingerprint.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    fingerprint.push_back(' ');
    for (const char c : line.substr(space + 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':') {
        return std::nullopt;
      }
      fingerprint.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (found && *found != fingerprint) {
      return std::nullopt;
    }
    found = std::move(fingerprint);
  }
  return found;
}

std::string PairingBinding(std::string_view browser_fingerprint,
                           std::string_view host_fingerprint) {
  return "browser " + std::string(browser_fingerprint) + "\nhost " + std::string(host_fingerprint);
}

BrowserVerdict CheckBrowserHello(TrustStore& store, const BrowserHello& hello,
                                 std::string_view binding) {
  if (store.IsTrusted(hello.device_id)) {
    store.UpdateLastSeen(hello.device_id);
    store.Save();
    return BrowserVerdict::kTrusted;
  }
  if (!hello.proof.empty()) {
    if (!store.ProofCheckDue()) {
      return BrowserVerdict::kTryLater;
    }
    const auto* binding_bytes = reinterpret_cast<const uint8_t*>(binding.data());
    if (store.VerifyPairingProof(hello.proof, hello.device_id, {binding_bytes, binding.size()})) {
      store.TrustDevice(hello.device_id, hello.name);
      store.Save();
      LOG_INFO("[Web] Pairing successful -- browser \"%s\" trusted", hello.name.c_str());
      return BrowserVerdict::kTrusted;
    }
    LOG_WARN("[Web] A browser's pairing proof is invalid -- pairing required");
  }
  store.IssuePairingCode();
  return BrowserVerdict::kPairingRequired;
}

}  // namespace orvane
