#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/blocking_queue.h"
#include "net/tcp_control_server.h"
#include "net/udp_media_sender.h"
#include "protocol/control_frame_opener.h"
#include "protocol/protocol_handler.h"
#include "services/clipboard_monitor.h"
#include "services/file_transfer_receiver.h"
#include "session/client_state.h"
#include "session/host_options.h"
#include "session/input_channel.h"
#include "session/session_event.h"
#include "stream/stream_controller.h"

namespace orvane {

// Serves the clients the transport admits, one after another: adopts each (a client newly
// accepted or promoted from the queue starts from nothing), opens and dispatches its
// control frames, and acts on what it asks for.
//
// The control thread only reads frames (within their deadlines) and posts them; the
// supervisor's thread takes them from one queue, in order with the transport's changes
// of client and the user's capture choices, and does everything else there: opening,
// answering, and the slow work (streams, clipboard writes, file answers, the trust file).
// A frame is therefore always handled with the state of the client that sent it, and
// what a client asked for is done before anything it sent later.
class ClientSupervisor {
 public:
  ClientSupervisor(const HostOptions& options, std::atomic<bool>& session_running,
                   ProtocolHandler& handler, TcpControlServer& control_server,
                   UdpMediaSender& media_sender, InputChannel& input, StreamController& stream,
                   ClipboardMonitor& clipboard, FileTransferReceiver& file_receiver);
  ClientSupervisor(const ClientSupervisor&) = delete;
  ClientSupervisor& operator=(const ClientSupervisor&) = delete;

  void SetClientStateCallback(ClientStateCallback callback);
  // Any thread: queues work for the supervisor.
  void Post(SessionEvent event) { events_.Push(std::move(event)); }

  // Waits for the first client and adopts it; false when none could be awaited or set up.
  bool WaitForFirstClient();
  // The supervisor's body, on the session's main thread: handles events until Stop.
  void Run();
  // The control-receive thread's body, until the session stops.
  void ControlReceiveLoop();
  // Any thread: ends Run and wakes the control thread; returns at once.
  void Stop();
  // Any thread: the connection whose client the session serves now (0: none), to which
  // alone its messages go.
  uint64_t adopted_connection_id() const { return adopted_connection_id_.load(); }

 private:
  void Handle(const ActiveClientChanged&);
  void Handle(const CaptureSelectionChanged& selection);
  void Handle(const ControlFrame& frame, uint64_t connection_id);
  void Handle(const ClientRequest& request);
  bool Adopt(const ActiveClient& client, bool promotion);
  void RaiseClientState(SessionClientState state, const std::string& text);
  void AnswerFileRequest(const protocol::v1::StartFileTransfer& request);
  // Control thread: waits while the supervisor has many frames still to handle, so that
  // a client sending faster than they are handled is held up by its own connection.
  bool AwaitRoomForFrame();
  void FrameHandled();

  const HostOptions& options_;
  std::atomic<bool>& session_running_;
  ProtocolHandler& handler_;
  TcpControlServer& control_server_;
  UdpMediaSender& media_sender_;
  InputChannel& input_;
  StreamController& stream_;
  ClipboardMonitor& clipboard_;
  FileTransferReceiver& file_receiver_;
  ClientStateCallback client_state_callback_;
  BlockingQueue<SessionEvent> events_;

  // The connection the session has set up; written by the supervisor thread.
  std::atomic<uint64_t> adopted_connection_id_{0};
  // Supervisor thread: the adopted client has gone and nobody has taken its place yet.
  bool client_gone_ = false;
  // Supervisor thread: opens the adopted client's frames, and collects what the handler
  // asks of the session while it handles one.
  ControlFrameOpener opener_;
  std::vector<ClientRequest> frame_requests_;

  // Frames posted and not yet handled, which bounds the queue.
  static constexpr size_t kMaxQueuedFrames = 32;
  std::mutex frames_mutex_;
  std::condition_variable frames_drained_;
  size_t frames_queued_ = 0;
};

}  // namespace orvane
