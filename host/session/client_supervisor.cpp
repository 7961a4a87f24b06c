#include "session/client_supervisor.h"

#include <optional>
#include <vector>

#include "base/logger.h"

namespace orvane {
namespace {

void LogStatus(const char* what, const Status& status) {
  LOG_ERROR("[Session] %s code=%d msg=%s hr=0x%08lX", what, status.code, status.message.c_str(),
            static_cast<unsigned long>(status.hr));
}

}  // namespace

ClientSupervisor::ClientSupervisor(const HostOptions& options, std::atomic<bool>& session_running,
                                   ProtocolHandler& handler, TcpControlServer& control_server,
                                   UdpMediaSender& media_sender, InputChannel& input,
                                   StreamController& stream, ClipboardMonitor& clipboard,
                                   FileTransferReceiver& file_receiver)
    : options_(options),
      session_running_(session_running),
      handler_(handler),
      control_server_(control_server),
      media_sender_(media_sender),
      input_(input),
      stream_(stream),
      clipboard_(clipboard),
      file_receiver_(file_receiver),
      opener_(handler) {
  // Raised while the supervisor handles a frame of the adopted client; acted on as soon
  // as the frame is handled, before the next one.
  handler_.SetRequestCallback(
      [this](ClientRequest request) { frame_requests_.push_back(std::move(request)); });
  control_server_.SetActiveChangedCallback([this] { Post({ActiveClientChanged{}}); });
}

void ClientSupervisor::SetClientStateCallback(ClientStateCallback callback) {
  client_state_callback_ = std::move(callback);
}

void ClientSupervisor::RaiseClientState(SessionClientState state, const std::string& text) {
  if (client_state_callback_) {
    client_state_callback_(state, text);
  }
}

bool ClientSupervisor::WaitForFirstClient() {
  RaiseClientState(SessionClientState::kWaiting, {});
  LOG_INFO("[Session] Waiting for mobile client connection...");
  if (!control_server_.WaitForActiveClient()) {
    LogStatus("Failed to accept client",
              Status::Failure(StatusCode::kReceive, "No active client available"));
    return false;
  }
  const ActiveClient client = control_server_.ActiveClientSnapshot();
  // The client may have gone again already; there is nobody to adopt then.
  return client.connection_id != 0 && Adopt(client, false);
}

bool ClientSupervisor::Adopt(const ActiveClient& client, bool promotion) {
  if (stream_.streaming()) {
    // The stream belonged to the client that left; the newcomer starts its own.
    LOG_WARN("[Session] Active control client disconnected -- stopping stream");
  }
  stream_.Stop();
  handler_.ResetForNewClient();
  input_.AdoptClient(client.connection_id, client.address);
  const Status endpoint = media_sender_.SetRemote(client.address, options_.media_port);
  const bool endpoint_set = endpoint.ok;
  if (!endpoint_set) {
    LogStatus("Failed to configure UDP remote", endpoint);
  }
  LOG_INFO(
      promotion ? "[Session] Promoted/connected next client: %s" : "[Session] Active client: %s",
      client.address.c_str());
  adopted_connection_id_ = client.connection_id;
  client_gone_ = false;
  if (!endpoint_set) {
    return false;
  }
  RaiseClientState(SessionClientState::kConnected, client.address);
  return true;
}

void ClientSupervisor::Run() {
  while (std::optional<SessionEvent> event = events_.Pop()) {
    const uint64_t connection_id = event->connection_id;
    std::visit(
        [&](const auto& what) {
          using What = std::decay_t<decltype(what)>;
          if constexpr (std::is_same_v<What, ControlFrame>) {
            Handle(what, connection_id);
            FrameHandled();
          } else {
            Handle(what);
          }
        },
        event->what);
  }
}

void ClientSupervisor::Stop() {
  events_.Close();
  {
    // Taken so that a control thread between its check and its wait cannot miss the
    // wake-up (the session's running flag is already false).
    std::lock_guard<std::mutex> lock(frames_mutex_);
  }
  frames_drained_.notify_all();
}

bool ClientSupervisor::AwaitRoomForFrame() {
  std::unique_lock<std::mutex> lock(frames_mutex_);
  frames_drained_.wait(
      lock, [this] { return frames_queued_ < kMaxQueuedFrames || !session_running_.load(); });
  if (!session_running_.load()) {
    return false;
  }
  ++frames_queued_;
  return true;
}

void ClientSupervisor::FrameHandled() {
  {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    --frames_queued_;
  }
  frames_drained_.notify_all();
}

void ClientSupervisor::Handle(const ActiveClientChanged&) {
  const ActiveClient client = control_server_.ActiveClientSnapshot();
  if (client.connection_id == adopted_connection_id_) {
    return;
  }
  if (!client_gone_) {
    // The adopted client has left: the tray learns it before anything that follows.
    RaiseClientState(SessionClientState::kDisconnected, {});
  }
  if (client.connection_id != 0) {
    Adopt(client, true);
    return;
  }
  if (client_gone_) {
    return;
  }
  client_gone_ = true;
  if (stream_.streaming()) {
    LOG_WARN("[Session] Active control client disconnected -- stopping stream");
  }
  stream_.Stop();
  // Keys and buttons the client held must not stay down while nobody is there.
  input_.EndClient();
  RaiseClientState(SessionClientState::kWaiting, {});
  LOG_INFO("[Session] Waiting for next control client...");
}

void ClientSupervisor::Handle(const CaptureSelectionChanged& selection) {
  stream_.SetCaptureSelection(selection.output_index, selection.backend);
  input_.SetStreamedOutput(selection.output_index);
}

void ClientSupervisor::Handle(const ClientRequest& request) {
  std::visit(
      [this](const auto& what) {
        using What = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<What, StartStreamRequest>) {
          stream_.Start();
        } else if constexpr (std::is_same_v<What, StopStreamRequest>) {
          stream_.Stop();
          LOG_INFO_COLLAPSED("[Session] Stream stopped");
          // Told only now that nothing of the stream is sent any more.
          if (what.answer_session_id) {
            handler_.messages().SendStreamStopped(*what.answer_session_id);
          }
        } else if constexpr (std::is_same_v<What, KeyframeRequest>) {
          stream_.RequestKeyframe();
        } else if constexpr (std::is_same_v<What, QualityChangeRequest>) {
          stream_.ApplyQualityChange();
        } else if constexpr (std::is_same_v<What, ClientStatsReport>) {
          stream_.ApplyClientStats(what);
        } else if constexpr (std::is_same_v<What, ClipboardRequest>) {
          clipboard_.Apply(what.clipboard);
        } else if constexpr (std::is_same_v<What, FileTransferRequest>) {
          AnswerFileRequest(what.transfer);
        } else if constexpr (std::is_same_v<What, TrustChangedRequest>) {
          handler_.SaveTrust();
        }
      },
      request);
}

void ClientSupervisor::Handle(const ControlFrame& frame, uint64_t connection_id) {
  if (connection_id != adopted_connection_id_) {
    // The transport may hand over a frame of the client it has just made active before
    // that change reaches this queue: the change is taken up first. A frame of a client
    // already replaced is dropped with it.
    Handle(ActiveClientChanged{});
    if (connection_id != adopted_connection_id_) {
      return;
    }
  }
  const std::optional<std::vector<uint8_t>> payload = opener_.Open(frame.bytes);
  if (!payload) {
    return;
  }
  const Status status = handler_.HandleControlMessage(payload->data(), payload->size());
  if (!status.ok) {
    LOG_WARN_COLLAPSED("[Session] Control frame handling issue code=%d msg=%s", status.code,
                       status.message.c_str());
  }
  std::vector<ClientRequest> requests;
  requests.swap(frame_requests_);
  for (const ClientRequest& request : requests) {
    Handle(request);
  }
}

void ClientSupervisor::ControlReceiveLoop() {
  std::vector<uint8_t> frame;
  while (session_running_.load() && control_server_.WaitForActiveClient()) {
    uint64_t connection_id = 0;
    const Status received = control_server_.ReceiveFrame(frame, &connection_id);
    if (!received.ok) {
      if (connection_id != 0) {
        LOG_INFO("[Session] Control connection closed for active client (code=%d, msg=%s)",
                 received.code, received.message.c_str());
      }
      continue;
    }
    if (!AwaitRoomForFrame()) {
      return;
    }
    Post({ControlFrame{std::move(frame)}, connection_id});
    frame = {};
  }
}

void ClientSupervisor::AnswerFileRequest(const protocol::v1::StartFileTransfer& request) {
  // Whatever the request's direction, the file comes to the host; every refusal reaches
  // the client as "disk full". A client gone meanwhile learns nothing.
  const bool accepted = file_receiver_.StartTransfer(request.transfer_id(), request.filename(),
                                                     request.file_size_bytes());
  handler_.messages().SendFileTransferAck(request.transfer_id(), accepted,
                                          file_receiver_.ResumeOffset(request.transfer_id()));
}

}  // namespace orvane
