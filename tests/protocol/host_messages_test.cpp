#include "protocol/host_messages.h"

#include <gtest/gtest.h>

#include "net/control_frame_codec.h"
#include "protocol/orvane_protocol_v1.pb.h"
#include "services/clipboard_sender.h"
#include "support/log_capture.h"

namespace orvane::testing {
namespace {

namespace pb = protocol::v1;

ClipboardData Data(const std::string& text, size_t image_bytes) {
  ClipboardData data;
  data.text = text;
  data.has_text = !text.empty();
  data.image.assign(image_bytes, 0xAB);
  data.has_image = image_bytes > 0;
  data.mime_type = image_bytes > 0 ? "image/png" : "";
  return data;
}

// What the host's messages put on the wire, parsed back.
class HostMessagesTest : public ::testing::Test {
 protected:
  HostMessagesTest() {
    messages_.SetSendCallback([this](const uint8_t* data, uint32_t size) {
      pb::ControlMessage message;
      EXPECT_TRUE(message.ParseFromArray(data, static_cast<int>(size)));
      sent_.push_back(message);
      return true;
    });
  }

  HostMessages messages_;
  std::vector<pb::ControlMessage> sent_;
};

// Local clipboard changes reach the client while a stream runs.
class ClipboardSenderTest : public HostMessagesTest {
 protected:
  ClipboardSender sender_{[this] { return streaming_; },
                          [this](const ClipboardData& data) {
                            messages_.SendClipboardUpdate(data, kMaxControlFrameSize);
                          }};
  bool streaming_ = true;
};

TEST_F(ClipboardSenderTest, SendsOneUpdateOnlyWhileStreaming) {
  LogCapture log;
  streaming_ = false;
  sender_.Send(Data("not now", 0));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(log.Contains("[Clipboard] No stream running, change not sent"));

  streaming_ = true;
  sender_.Send(Data("héllo", 0));
  sender_.Send(Data("caption", 3));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].protocol_version(), 1u);
  EXPECT_EQ(sent_[0].timestamp_us(), 0u);
  EXPECT_EQ(sent_[0].sequence_id(), 0u);
  const pb::ClipboardUpdate& text = sent_[0].clipboard_update();
  EXPECT_EQ(text.text(), "héllo");
  EXPECT_FALSE(text.has_image());
  EXPECT_TRUE(text.image_data().empty());
  EXPECT_TRUE(text.mime_type().empty());
  const pb::ClipboardUpdate& both = sent_[1].clipboard_update();
  EXPECT_EQ(both.text(), "caption");
  EXPECT_TRUE(both.has_image());
  EXPECT_EQ(both.image_data(), std::string(3, '\xAB'));
  EXPECT_EQ(both.mime_type(), "image/png");
}

// The client refuses frames above 1 MiB; the largest image that fits goes, one byte
// more does not.
TEST_F(ClipboardSenderTest, NothingLargerThanOneControlFrameIsSent) {
  LogCapture log;
  size_t largest = kMaxControlFrameSize;
  while (largest > 0 && !ClipboardUpdateMessage(Data("", largest), kMaxControlFrameSize)) {
    --largest;
  }
  EXPECT_GT(largest, kMaxControlFrameSize - 64);
  EXPECT_EQ(ClipboardUpdateMessage(Data("", largest), kMaxControlFrameSize)->ByteSizeLong(),
            kMaxControlFrameSize);
  EXPECT_TRUE(
      log.Contains("[Clipboard] Image too large for one control frame, not sent "
                   "(image_bytes=" +
                   std::to_string(largest + 1) + ")"));

  // Too large with a text: the text goes alone.
  sender_.Send(Data("caption", largest + 1));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].clipboard_update().text(), "caption");
  EXPECT_FALSE(sent_[0].clipboard_update().has_image());
  EXPECT_TRUE(sent_[0].clipboard_update().image_data().empty());
  EXPECT_TRUE(sent_[0].clipboard_update().mime_type().empty());

  sender_.Send(Data(std::string(kMaxControlFrameSize, 't'), 0));
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(
      log.Contains("[Clipboard] Text too large for one control frame, not sent "
                   "(text_bytes=1048576)"));
}

// Cursor and file-transfer messages carry version 1 alone in their header, unlike the
// handler's own, which are stamped; each is put on the wire as it was built.
TEST_F(HostMessagesTest, CursorAndFileTransferMessagesCarryVersionOneAndNoSequenceOrTime) {
  CursorImage image{"text", 4, 9, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  messages_.SendCursorChange({-5, 7, false, std::nullopt});
  messages_.SendCursorChange({3, 4, true, image});
  messages_.SendCursorChange({3, 4, true, CursorImage{"hand", 0, 0, 0, 0, {}}});
  messages_.SendFileTransferAck("t-1", true, 4096);
  messages_.SendFileTransferAck("t-2", false, 0);
  ASSERT_EQ(sent_.size(), 5u);
  for (const pb::ControlMessage& message : sent_) {
    EXPECT_EQ(message.protocol_version(), 1u);
    EXPECT_EQ(message.sequence_id(), 0u);
    EXPECT_EQ(message.timestamp_us(), 0u);
  }

  const pb::CursorUpdate& moved = sent_[0].cursor_update();
  EXPECT_EQ(moved.position_x(), -5);
  EXPECT_EQ(moved.position_y(), 7);
  EXPECT_FALSE(moved.visible());
  EXPECT_EQ(moved.shape(), "");
  EXPECT_EQ(moved.width(), 0u);
  EXPECT_TRUE(moved.bitmap_argb().empty());
  const pb::CursorUpdate& full = sent_[1].cursor_update();
  EXPECT_EQ(full.shape(), "text");
  EXPECT_EQ(full.hotspot_x(), 4);
  EXPECT_EQ(full.hotspot_y(), 9);
  EXPECT_EQ(full.width(), 1u);
  EXPECT_EQ(full.height(), 2u);
  EXPECT_EQ(full.bitmap_argb(), std::string(image.bgra.begin(), image.bgra.end()));
  const pb::CursorUpdate& shape_only = sent_[2].cursor_update();
  EXPECT_EQ(shape_only.shape(), "hand");
  EXPECT_EQ(shape_only.hotspot_x(), 0);
  EXPECT_TRUE(shape_only.bitmap_argb().empty());

  EXPECT_EQ(sent_[3].file_transfer_ack().transfer_id(), "t-1");
  EXPECT_EQ(sent_[3].file_transfer_ack().status(), pb::FILE_TRANSFER_STATUS_ACCEPTED);
  EXPECT_EQ(sent_[3].file_transfer_ack().resume_offset(), 4096u);
  EXPECT_EQ(sent_[4].file_transfer_ack().status(), pb::FILE_TRANSFER_STATUS_REJECTED_DISK_FULL);

  // The handler's own messages are stamped: the first carries sequence id 1.
  messages_.SendErrorMessage(3, "x", false);
  EXPECT_EQ(sent_.back().sequence_id(), 1u);
  EXPECT_GT(sent_.back().timestamp_us(), 0u);
}

}  // namespace
}  // namespace orvane::testing
