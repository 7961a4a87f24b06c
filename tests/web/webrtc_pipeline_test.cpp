#include "web/webrtc_pipeline.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(WebRtcPipelineTest, CarriesTheOffersPayloadTypesAndFeedbackAndOnlyWhatWasOffered) {
  OfferChoice choice;
  choice.h264_payload = 108;
  choice.opus_payload = 111;
  choice.twcc_extension_id = 3;
  const std::string full = WebRtcPipelineDescription(choice, 4242);
  EXPECT_TRUE(Has(full, "rtph264pay aggregate-mode=zero-latency config-interval=-1 pt=108"));
  EXPECT_TRUE(Has(full, "timestamp-offset=4242"));
  EXPECT_TRUE(Has(full, "encoding-name=H264,clock-rate=90000,payload=108,"));
  EXPECT_TRUE(Has(full, "rtcp-fb-nack-pli=true"));
  EXPECT_TRUE(Has(full, "rtcp-fb-ccm-fir=true"));
  EXPECT_TRUE(Has(full, "rtcp-fb-goog-remb=true"));
  EXPECT_TRUE(Has(full, ",extmap-3=(string)\"" + std::string(kTwccExtensionUri) + "\" ! webrtc."));
  EXPECT_TRUE(Has(full, "rtpopuspay pt=111"));
  EXPECT_TRUE(Has(full, "encoding-name=OPUS,clock-rate=48000,payload=111"));

  choice.opus_payload.reset();
  choice.twcc_extension_id.reset();
  const std::string bare = WebRtcPipelineDescription(choice, 0);
  EXPECT_FALSE(Has(bare, "audio"));
  EXPECT_FALSE(Has(bare, "extmap"));
  EXPECT_TRUE(Has(bare, "rtcp-fb-goog-remb=true ! webrtc."));
}

}  // namespace
}  // namespace orvane
