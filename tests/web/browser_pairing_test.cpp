#include "web/browser_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/session_crypto.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

const std::string kDevice = "web-0123456789abcdef0123456789abcdef";

std::vector<uint8_t> Hello(const std::string& id, const std::string& name,
                           const std::vector<uint8_t>& proof) {
  std::vector<uint8_t> bytes = {kBrowserHelloType, static_cast<uint8_t>(id.size())};
  bytes.insert(bytes.end(), id.begin(), id.end());
  bytes.push_back(static_cast<uint8_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(static_cast<uint8_t>(proof.size()));
  bytes.insert(bytes.end(), proof.begin(), proof.end());
  return bytes;
}

TEST(BrowserHelloTest, ReadsOnlyAWholeHelloWithAWellFormedIdAndName) {
  const std::vector<uint8_t> proof(32, 0xAB);
  const auto hello = ParseBrowserHello(Hello(kDevice, "Browser on Linux", proof));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->device_id, kDevice);
  EXPECT_EQ(hello->name, "Browser on Linux");
  EXPECT_EQ(hello->proof, proof);
  EXPECT_TRUE(ParseBrowserHello(Hello(kDevice, "", {})));

  std::vector<uint8_t> trailing = Hello(kDevice, "x", {});
  trailing.push_back(0);
  std::vector<uint8_t> cut = Hello(kDevice, "x", proof);
  cut.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"another message", {4, 0, 4, 'K', 'e', 'y', 'A'}},
      {"a bare type", {kBrowserHelloType}},
      {"a byte too many", trailing},
      {"a proof cut short", cut},
      {"a proof of another size", Hello(kDevice, "x", std::vector<uint8_t>(16, 1))},
      {"an app's id", Hello("8d1f2c3a-client", "x", {})},
      {"upper-case hex", Hello("web-0123456789ABCDEF0123456789abcdef", "x", {})},
      {"an id a digit short", Hello(kDevice.substr(0, kDevice.size() - 1), "x", {})},
      {"a control character in the name", Hello(kDevice, "evil\nline", {})},
      {"a name past the limit", Hello(kDevice, std::string(65, 'n'), {})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_FALSE(ParseBrowserHello(test.bytes));
  }
}

TEST(DtlsFingerprintTest, ReadsTheOneFingerprintAnSdpAnnounces) {
  struct Case {
    const char* what;
    std::string sdp;
    const char* fingerprint;  // nullptr: none
  };
  const Case cases[] = {
      {"session level", "v=0\r\na=fingerprint:SHA-256 ab:cd:0F\r\nm=video 9\r\n",
       "sha-256 AB:CD:0F"},
      {"repeated in every section",
       "m=video 9\na=fingerprint:sha-256 AB:CD\nm=audio 9\na=fingerprint:sha-256 ab:cd\n",
       "sha-256 AB:CD"},
      {"two that differ",
       "m=video 9\r\na=fingerprint:sha-256 AB:CD\r\nm=audio 9\r\na=fingerprint:sha-256 AB:CE\r\n",
       nullptr},
      {"none", "v=0\r\nm=video 9\r\n", nullptr},
      {"no hash name", "a=fingerprint: AB:CD\r\n", nullptr},
      {"no value", "a=fingerprint:sha-256 \r\n", nullptr},
      {"not hexadecimal", "a=fingerprint:sha-256 AB:CD:ZZ\r\n", nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto fingerprint = DtlsFingerprint(test.sdp);
    ASSERT_EQ(fingerprint.has_value(), test.fingerprint != nullptr);
    if (fingerprint) {
      EXPECT_EQ(*fingerprint, test.fingerprint);
    }
  }
}

class BrowserTrustTest : public ::testing::Test {
 protected:
  BrowserTrustTest() : store_(Environment()) { store_.Load(); }

  TrustStoreEnvironment Environment() {
    TrustStoreEnvironment environment = TrustStoreEnvironment::System();
    environment.folder = [this] { return folder_.path(); };
    environment.tick_ms = [this] { return tick_ms_; };
    environment.code_issued = [this](const std::string& code) { codes_.push_back(code); };
    return environment;
  }

  BrowserHello HelloProving(const std::string& code, const std::string& binding) {
    const auto* data = reinterpret_cast<const uint8_t*>(binding.data());
    const auto* key = reinterpret_cast<const uint8_t*>(code.data());
    return {kDevice, "Tablet browser",
            SessionCrypto::HmacSha256({key, code.size()}, kDevice.c_str(), {data, binding.size()})};
  }

  testing::LogCapture log_;
  testing::TempFolder folder_;
  uint64_t tick_ms_ = 100'000;
  std::vector<std::string> codes_;
  TrustStore store_;
  const std::string binding_ = PairingBinding("sha-256 AA:BB", "sha-256 CC:DD");
};

TEST_F(BrowserTrustTest, AnUnknownBrowserIsShownACodeAndTrustedOnceItProvesIt) {
  EXPECT_EQ(CheckBrowserHello(store_, {kDevice, "Tablet browser", {}}, binding_),
            BrowserVerdict::kPairingRequired);
  ASSERT_EQ(codes_.size(), 1u);

  EXPECT_EQ(CheckBrowserHello(store_, HelloProving(codes_[0], binding_), binding_),
            BrowserVerdict::kTrusted);
  // Trusted from now on, in this connection and the next, without a proof; and on disk.
  EXPECT_EQ(CheckBrowserHello(store_, {kDevice, "Tablet browser", {}}, "another binding"),
            BrowserVerdict::kTrusted);
  TrustStore reloaded(Environment());
  reloaded.Load();
  EXPECT_TRUE(reloaded.IsTrusted(kDevice));
}

TEST_F(BrowserTrustTest, AProofForAnotherConnectionIsRefusedAndOneTooSoonIsNotChecked) {
  CheckBrowserHello(store_, {kDevice, "Tablet browser", {}}, binding_);
  ASSERT_EQ(codes_.size(), 1u);
  const std::string code = codes_[0];

  // Relayed: the browser proved the code for certificates other than this connection's.
  const std::string relayed = PairingBinding("sha-256 AA:BB", "sha-256 EE:FF");
  EXPECT_EQ(CheckBrowserHello(store_, HelloProving(code, relayed), binding_),
            BrowserVerdict::kPairingRequired);
  EXPECT_EQ(CheckBrowserHello(store_, HelloProving(code, binding_), binding_),
            BrowserVerdict::kTryLater)
      << "within two seconds of the last check";
  EXPECT_FALSE(store_.IsTrusted(kDevice));

  tick_ms_ += TrustStore::kProofIntervalMs;
  EXPECT_EQ(CheckBrowserHello(store_, HelloProving(code, binding_), binding_),
            BrowserVerdict::kTrusted);
}

}  // namespace
}  // namespace orvane
