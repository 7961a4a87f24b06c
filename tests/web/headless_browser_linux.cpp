#include "headless_browser.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

HeadlessBrowser::HeadlessBrowser(const std::string& url, bool devtools) {
  const std::string profile = "--user-data-dir=" + profile_.path().string();
  // Without media permission Chromium hides its addresses behind mDNS names, which
  // libnice cannot resolve; loopback peers are refused unless allowed.
  std::vector<std::string> arguments = {kProgram,
                                        "--headless",
                                        "--no-sandbox",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        profile,
                                        "--disable-features=WebRtcHideLocalIpsWithMdns",
                                        "--autoplay-policy=no-user-gesture-required",
                                        "--allow-loopback-in-peer-connection",
                                        "--enable-logging=stderr",
                                        "--v=0",
                                        url};
  if (devtools) {
    arguments.insert(arguments.end() - 1, "--remote-debugging-port=0");
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    setpgid(0, 0);
    execv(kProgram, argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (pid_ < 0) {
    close(pipe_fds[0]);
    return;
  }
  reader_ = std::thread([this, fd = pipe_fds[0]] { ReadOutput(fd); });
}

HeadlessBrowser::~HeadlessBrowser() {
  if (pid_ > 0) {
    // The browser's own group: its renderer and GPU processes go with it.
    kill(-pid_, SIGTERM);
    for (int waited_ms = 0; waitpid(pid_, nullptr, WNOHANG) == 0; waited_ms += 50) {
      if (waited_ms >= 5000) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      usleep(50 * 1000);
    }
  }
  if (reader_.joinable()) {
    reader_.join();
  }
}

void HeadlessBrowser::ReadOutput(int fd) {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<size_t>(got));
    grew_.notify_all();
  }
  close(fd);
}

bool HeadlessBrowser::WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  return grew_.wait_for(lock, timeout, [&] { return output_.find(text) != std::string::npos; });
}

std::string HeadlessBrowser::Output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

}  // namespace orvane::testing
