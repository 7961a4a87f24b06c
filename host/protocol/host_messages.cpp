#include "protocol/host_messages.h"

#include "base/logger.h"
#include "platform/clock.h"

namespace orvane {

namespace pb = protocol::v1;

void HostMessages::Send(pb::ControlMessage& message) {
  message.set_protocol_version(1);
  message.set_sequence_id(sequence_id_.fetch_add(1));
  message.set_timestamp_us(MonotonicMicros());
  SendAsBuilt(message);
}

void HostMessages::SendAsBuilt(const pb::ControlMessage& message) {
  if (!send_callback_) {
    return;
  }
  const std::string bytes = message.SerializeAsString();
  send_callback_(reinterpret_cast<const uint8_t*>(bytes.data()),
                 static_cast<uint32_t>(bytes.size()));
}

void HostMessages::SendCursorChange(const CursorChange& change) {
  SendAsBuilt(CursorUpdateMessage(change));
}

bool HostMessages::SendClipboardUpdate(const ClipboardData& data, size_t max_frame_size) {
  const std::optional<pb::ControlMessage> message = ClipboardUpdateMessage(data, max_frame_size);
  if (message) {
    SendAsBuilt(*message);
  }
  return message.has_value();
}

void HostMessages::SendFileTransferAck(const std::string& transfer_id, bool accepted,
                                       uint64_t resume_offset) {
  SendAsBuilt(FileTransferAckMessage(transfer_id, accepted, resume_offset));
}

pb::ControlMessage CursorUpdateMessage(const CursorChange& change) {
  pb::ControlMessage message;
  message.set_protocol_version(1);
  pb::CursorUpdate* update = message.mutable_cursor_update();
  update->set_position_x(change.x);
  update->set_position_y(change.y);
  update->set_visible(change.visible);
  if (!change.image) {
    return message;
  }
  const CursorImage& image = *change.image;
  update->set_shape(image.shape);
  if (!image.bgra.empty()) {
    update->set_hotspot_x(image.hotspot_x);
    update->set_hotspot_y(image.hotspot_y);
    update->set_width(image.width);
    update->set_height(image.height);
    update->set_bitmap_argb(image.bgra.data(), image.bgra.size());
  }
  return message;
}

std::optional<pb::ControlMessage> ClipboardUpdateMessage(const ClipboardData& data,
                                                         size_t max_frame_size) {
  pb::ControlMessage message;
  message.set_protocol_version(1);
  message.set_timestamp_us(0);
  pb::ClipboardUpdate* update = message.mutable_clipboard_update();
  if (data.has_text) {
    update->set_text(data.text);
  }
  update->set_has_image(data.has_image);
  if (data.has_image && !data.image.empty()) {
    update->set_image_data(data.image.data(), data.image.size());
    if (!data.mime_type.empty()) {
      update->set_mime_type(data.mime_type);
    }
  }
  // The client refuses frames above the limit and would drop the connection with it.
  if (message.ByteSizeLong() > max_frame_size && !update->image_data().empty()) {
    LOG_WARN("[Clipboard] Image too large for one control frame, not sent (image_bytes=%zu)",
             update->image_data().size());
    update->clear_image_data();
    update->clear_mime_type();
    update->set_has_image(false);
    if (update->text().empty()) {
      return std::nullopt;
    }
  }
  if (message.ByteSizeLong() > max_frame_size) {
    LOG_WARN("[Clipboard] Text too large for one control frame, not sent (text_bytes=%zu)",
             update->text().size());
    return std::nullopt;
  }
  return message;
}

pb::ControlMessage FileTransferAckMessage(const std::string& transfer_id, bool accepted,
                                          uint64_t resume_offset) {
  pb::ControlMessage message;
  message.set_protocol_version(1);
  message.set_sequence_id(0);
  message.set_timestamp_us(0);
  pb::FileTransferAck* ack = message.mutable_file_transfer_ack();
  ack->set_transfer_id(transfer_id);
  ack->set_status(accepted ? pb::FILE_TRANSFER_STATUS_ACCEPTED
                           : pb::FILE_TRANSFER_STATUS_REJECTED_DISK_FULL);
  ack->set_resume_offset(resume_offset);
  return message;
}

void HostMessages::SendStreamWarmup(const std::string& session_id, const std::string& phase,
                                    const std::string& reason, uint32_t deadline_ms) {
  pb::ControlMessage message;
  pb::StreamWarmup* warmup = message.mutable_stream_warmup();
  warmup->set_session_id(session_id);
  warmup->set_phase(phase);
  warmup->set_reason(reason);
  warmup->set_expected_first_frame_deadline_ms(deadline_ms);
  Send(message);
}

void HostMessages::SendStreamStarted(const std::string& session_id) {
  stream_active_.store(true);
  pb::ControlMessage message;
  pb::StreamStarted* started = message.mutable_stream_started();
  started->set_session_id(session_id);
  started->set_stream_id(session_id);
  started->set_start_timestamp_us(MonotonicMicros());
  Send(message);
}

void HostMessages::SendStreamStopped(const std::string& session_id) {
  stream_active_.store(false);
  pb::ControlMessage message;
  message.mutable_stream_stopped()->set_session_id(session_id);
  Send(message);
}

void HostMessages::SendFirstFrameProduced(const std::string& session_id, uint64_t timestamp_us,
                                          uint64_t frame_number) {
  pb::ControlMessage message;
  pb::FirstFrameProduced* produced = message.mutable_first_frame_produced();
  produced->set_session_id(session_id);
  produced->set_timestamp_us(timestamp_us);
  produced->set_frame_number(frame_number);
  Send(message);
}

void HostMessages::SendStatsReport(const std::string& session_id, float capture_ms_p50,
                                   float capture_ms_p95, float encode_ms_p50, float encode_ms_p95,
                                   uint32_t current_bitrate_kbps) {
  pb::ControlMessage message;
  pb::StatsReport* stats = message.mutable_stats_report();
  stats->set_session_id(session_id);
  stats->set_timestamp_us(MonotonicMicros());
  stats->set_capture_ms_p50(capture_ms_p50);
  stats->set_capture_ms_p95(capture_ms_p95);
  stats->set_encode_ms_p50(encode_ms_p50);
  stats->set_encode_ms_p95(encode_ms_p95);
  stats->set_current_bitrate_kbps(current_bitrate_kbps);
  Send(message);
}

void HostMessages::SendErrorMessage(uint32_t error_code, const std::string& description,
                                    bool is_fatal) {
  pb::ControlMessage message;
  pb::ErrorMessage* error = message.mutable_error();
  error->set_error_code(error_code);
  error->set_error_description(description);
  error->set_is_fatal(is_fatal);
  Send(message);
}

void HostMessages::SendRekeyRequired(const std::string& reason, uint64_t server_epoch) {
  pb::ControlMessage message;
  pb::RekeyRequired* rekey = message.mutable_rekey_required();
  rekey->set_reason(reason);
  rekey->set_server_epoch(server_epoch);
  Send(message);
}

}  // namespace orvane
