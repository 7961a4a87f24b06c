#include "web/offer_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

// An offer with `video` as the video section's payload lines after its m= line.
std::string Offer(const std::string& formats, const std::string& video,
                  const std::string& audio =
                      "m=audio 9 UDP/TLS/RTP/SAVPF 111 63\r\n"
                      "a=rtpmap:111 opus/48000/2\r\n"
                      "a=rtpmap:63 red/48000/2\r\n") {
  return "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
         "m=video 9 UDP/TLS/RTP/SAVPF " +
         formats + "\r\nc=IN IP4 0.0.0.0\r\n" + video + audio +
         "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
}

std::string H264(int payload, const std::string& profile, int mode) {
  const std::string pt = std::to_string(payload);
  return "a=rtpmap:" + pt + " H264/90000\r\na=fmtp:" + pt +
         " level-asymmetry-allowed=1;packetization-mode=" + std::to_string(mode) +
         ";profile-level-id=" + profile + "\r\n";
}

TEST(OfferChoiceTest, TakesTheOffersOwnPayloadTypeForConstrainedBaseline) {
  struct Case {
    const char* what;
    std::string sdp;
    int payload;  // -1: no choice
    const char* profile;
  };
  const Case cases[] = {
      {"as Chromium numbers it",
       Offer("96 102 104 106 108", "a=rtpmap:96 VP8/90000\r\n" + H264(102, "42001f", 1) +
                                       H264(104, "42001f", 0) + H264(106, "42e01f", 0) +
                                       H264(108, "42e01f", 1)),
       108, "42e01f"},
      {"42e01f before another constrained profile offered first",
       Offer("100 101", H264(100, "42c01f", 1) + H264(101, "42e01f", 1)), 101, "42e01f"},
      {"another constrained baseline when 42e01f is missing", Offer("100", H264(100, "42C01F", 1)),
       100, "42c01f"},
      {"only single-NAL mode", Offer("100", H264(100, "42e01f", 0)), -1, ""},
      {"only plain baseline", Offer("100", H264(100, "42001f", 1)), -1, ""},
      {"a profile that is not hexadecimal", Offer("100", H264(100, "42e0,x", 1)), -1, ""},
      {"only high profile", Offer("100", H264(100, "640c1f", 1)), -1, ""},
      {"no profile given",
       Offer("100", "a=rtpmap:100 H264/90000\r\na=fmtp:100 packetization-mode=1\r\n"), -1, ""},
      {"a described payload the m= line does not list", Offer("96", H264(100, "42e01f", 1)), -1,
       ""},
      {"a payload type beyond 127", Offer("300", H264(300, "42e01f", 1)), -1, ""},
      {"VP8 only", Offer("96", "a=rtpmap:96 VP8/90000\r\n"), -1, ""},
      {"lines ending in a bare newline",
       "m=video 9 UDP/TLS/RTP/SAVPF 100\na=rtpmap:100 H264/90000\n"
       "a=fmtp:100 profile-level-id=42e01f;packetization-mode=1\n",
       100, "42e01f"},
      {"garbage", "m=\r\na=rtpmap:\r\na=fmtp:x\r\nm=video\r\na=fmtp:100 ;;=;\r\n", -1, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto choice = ChooseFromOffer(test.sdp);
    ASSERT_EQ(choice.has_value(), test.payload >= 0);
    if (choice) {
      EXPECT_EQ(choice->h264_payload, test.payload);
      EXPECT_EQ(choice->h264_profile_level_id, test.profile);
    }
  }
}

TEST(OfferChoiceTest, TakesTheVideoSectionsTransportWideFeedbackId) {
  const std::string twcc =
      " http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n";
  struct Case {
    const char* what;
    std::string lines;
    int id;  // -1: none
  };
  const Case cases[] = {
      {"as offered", "a=extmap:3" + twcc, 3},
      {"with a direction", "a=extmap:5/sendrecv" + twcc, 5},
      {"a two-byte header id", "a=extmap:15" + twcc, -1},
      {"another extension", "a=extmap:3 urn:ietf:params:rtp-hdrext:toffset\r\n", -1},
      {"not a number", "a=extmap:x" + twcc, -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto choice = ChooseFromOffer(Offer("108", H264(108, "42e01f", 1) + test.lines));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->twcc_extension_id ? *choice->twcc_extension_id : -1, test.id);
  }
}

TEST(OfferChoiceTest, TakesOpusAndTheDataChannelWhereOffered) {
  const std::string video = H264(108, "42e01f", 1);
  const auto with_audio = ChooseFromOffer(Offer("108", video));
  ASSERT_TRUE(with_audio);
  EXPECT_EQ(with_audio->opus_payload, 111);
  EXPECT_TRUE(with_audio->data_channel);

  const auto without_audio = ChooseFromOffer(Offer("108", video, ""));
  ASSERT_TRUE(without_audio);
  EXPECT_FALSE(without_audio->opus_payload);

  EXPECT_FALSE(with_audio->twcc_extension_id);

  const auto wrong_rate =
      ChooseFromOffer(Offer("108", video, "m=audio 9 RTP 111\r\na=rtpmap:111 opus/16000/2\r\n"));
  ASSERT_TRUE(wrong_rate);
  EXPECT_FALSE(wrong_rate->opus_payload);
}

}  // namespace
}  // namespace orvane
