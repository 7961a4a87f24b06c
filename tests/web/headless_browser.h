#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace orvane::testing {

// Debian's Chromium, headless, with a profile of its own, showing one page; what the
// page writes to its console arrives on the browser's standard error and is kept.
class HeadlessBrowser {
 public:
  static constexpr char kProgram[] = "/usr/bin/chromium";

  // With `devtools`, the browser also listens for the DevTools protocol on loopback.
  explicit HeadlessBrowser(const std::string& url, bool devtools = false);
  // Ends the browser and waits for it.
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  bool started() const { return pid_ > 0; }
  const std::filesystem::path& profile() const { return profile_.path(); }
  // Waits until a line of the browser's output contains `text`.
  bool WaitForOutput(const std::string& text, std::chrono::seconds timeout);
  // Everything the browser wrote so far, for a failure's message.
  std::string Output() const;

 private:
  void ReadOutput(int fd);

  TempFolder profile_{"orvane-chromium"};
  int pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable grew_;
  std::string output_;
};

}  // namespace orvane::testing
