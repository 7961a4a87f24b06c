#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/orvane_protocol_v1.pb.h"
#include "services/clipboard_data.h"
#include "video/cursor/cursor_tracker.h"

namespace orvane {

// Builds every message the host sends its client and puts it on the wire. The handler's
// own messages carry a stamped header (version 1, the connection's next sequence id,
// monotonic time); cursor, clipboard and file-transfer messages carry version 1 alone,
// which is what clients of the protocol have always been sent. Every message travels
// bare: clients open host frames without a key, so only what the client sends is sealed.
// Any thread may send: the send callback hands the bytes to the connection's own writer.
class HostMessages {
 public:
  using SendCallback = std::function<bool(const uint8_t* data, uint32_t size)>;

  void SetSendCallback(SendCallback callback) { send_callback_ = std::move(callback); }

  // Stamps the header and sends the message.
  void Send(protocol::v1::ControlMessage& message);

  void SendStreamWarmup(const std::string& session_id, const std::string& phase,
                        const std::string& reason, uint32_t deadline_ms);
  void SendStreamStarted(const std::string& session_id);
  void SendStreamStopped(const std::string& session_id);
  void SendFirstFrameProduced(const std::string& session_id, uint64_t timestamp_us,
                              uint64_t frame_number);
  void SendStatsReport(const std::string& session_id, float capture_ms_p50, float capture_ms_p95,
                       float encode_ms_p50, float encode_ms_p95, uint32_t current_bitrate_kbps);
  void SendErrorMessage(uint32_t error_code, const std::string& description, bool is_fatal);
  void SendRekeyRequired(const std::string& reason, uint64_t server_epoch);

  void SendCursorChange(const CursorChange& change);
  // False when the clipboard did not fit in one control frame of `max_frame_size` bytes
  // and nothing was sent (logged).
  bool SendClipboardUpdate(const ClipboardData& data, size_t max_frame_size);
  void SendFileTransferAck(const std::string& transfer_id, bool accepted, uint64_t resume_offset);

  // Whether the last stream message told the client a stream runs.
  bool stream_active() const { return stream_active_.load(); }
  void ForgetStream() { stream_active_.store(false); }

 private:
  // Sends a message whose header is already complete.
  void SendAsBuilt(const protocol::v1::ControlMessage& message);

  SendCallback send_callback_;
  std::atomic<uint64_t> sequence_id_{1};
  std::atomic<bool> stream_active_{false};
};

// The messages whose header carries version 1 alone, as HostMessages sends them.
protocol::v1::ControlMessage CursorUpdateMessage(const CursorChange& change);
// Nothing when even the text alone does not fit in `max_frame_size` bytes; an image that
// does not fit is left out, with the text kept.
std::optional<protocol::v1::ControlMessage> ClipboardUpdateMessage(const ClipboardData& data,
                                                                   size_t max_frame_size);
protocol::v1::ControlMessage FileTransferAckMessage(const std::string& transfer_id, bool accepted,
                                                    uint64_t resume_offset);

}  // namespace orvane
