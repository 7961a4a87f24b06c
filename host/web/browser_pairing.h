#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/trust_store.h"

namespace orvane {

// The browser's first message on its data channel: who it is, and when it pairs, its
// proof of the pairing code. Layout: 16, id length, id (ASCII), name length, name
// (UTF-8), proof length (0 or 32), proof.
struct BrowserHello {
  std::string device_id;  // "web-" and 32 lower-case hex digits, kept in the browser
  std::string name;
  std::vector<uint8_t> proof;  // empty, or HMAC-SHA256 as TrustStore checks it
};

inline constexpr uint8_t kBrowserHelloType = 16;
inline constexpr uint8_t kBrowserVerdictType = 17;
inline constexpr size_t kMaxBrowserNameBytes = 64;

// Nullopt for anything but one whole hello with a well-formed id and a printable name.
std::optional<BrowserHello> ParseBrowserHello(std::span<const uint8_t> bytes);

// The host's answer to a hello, sent back as two bytes: 17, the verdict.
enum class BrowserVerdict : uint8_t {
  kTrusted = 0,
  kPairingRequired = 1,  // a code is shown on the host; prove it
  kTryLater = 2,         // a proof came too soon after the last one and was not checked
};

// The DTLS fingerprint an SDP announces, as "sha-256 AB:CD:...": hash name in lower case,
// hex in upper case; nullopt when it has none or announces two that differ.
std::optional<std::string> DtlsFingerprint(std::string_view sdp);

// What a pairing proof is bound to: the browser's and the host's DTLS certificates of
// this peer connection. A proof made for one connection proves nothing in another, and a
// relay that put its own certificates in between would have the browser prove the wrong
// binding.
std::string PairingBinding(std::string_view browser_fingerprint, std::string_view host_fingerprint);

// Decides a hello against the host's trusted devices and its pairing code, as strictly as
// for the app: a known device is trusted; an unknown one is trusted once it proves the
// code shown on the host, bound to this connection; anything else is shown a new code.
// Calls go to the trust store, whose pairing code belongs to one thread: the caller
// serialises them with the app's control connection.
BrowserVerdict CheckBrowserHello(TrustStore& store, const BrowserHello& hello,
                                 std::string_view binding);

}  // namespace orvane
