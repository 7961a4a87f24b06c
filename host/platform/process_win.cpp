#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8_path.h"

namespace orvane {

namespace {

constexpr DWORD kPollIntervalMs = 5;

// Takes what the pipe holds now without waiting: a process may leave a child behind that
// keeps the pipe open (adb starts its server that way), so the end of the output is never
// awaited.
void DrainPipe(HANDLE pipe, std::string& output) {
  char buffer[4096];
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr) ||
        got == 0) {
      return;
    }
    const size_t room = kMaxProcessOutput - std::min(output.size(), kMaxProcessOutput);
    output.append(buffer, std::min(static_cast<size_t>(got), room));
  }
}

// The handles a child gets as its standard input, output and error when its output is
// read: the write end of a pipe and the NUL device, both inheritable, and the attribute
// list that lets the child inherit those two and nothing else of the host's.
class OutputRedirection {
 public:
  OutputRedirection() {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    if (!CreatePipe(&read_, &write_, &inheritable, 0) ||
        !SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0)) {
      return;
    }
    null_ = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inheritable, OPEN_EXISTING, 0, nullptr);
    if (null_ == INVALID_HANDLE_VALUE) {
      null_ = nullptr;
      return;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    inherited_[0] = write_;
    inherited_[1] = null_;
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      attributes_.clear();
      return;
    }
    list_ready_ = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_,
                                   sizeof(inherited_), nullptr, nullptr)) {
      return;
    }
    ok_ = true;
  }
  ~OutputRedirection() {
    if (list_ready_) {
      DeleteProcThreadAttributeList(
          reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data()));
    }
    CloseWriteEnd();
    for (HANDLE handle : {read_, null_}) {
      if (handle != nullptr) {
        CloseHandle(handle);
      }
    }
  }
  OutputRedirection(const OutputRedirection&) = delete;
  OutputRedirection& operator=(const OutputRedirection&) = delete;

  bool ok() const { return ok_; }
  HANDLE read_end() const { return read_; }
  void Fill(STARTUPINFOEXW& startup) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_;
    startup.StartupInfo.hStdOutput = write_;
    startup.StartupInfo.hStdError = null_;
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
  }
  // Once the child has its copy, so that only the child's keeps the pipe open.
  void CloseWriteEnd() {
    if (write_ != nullptr) {
      CloseHandle(write_);
      write_ = nullptr;
    }
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  HANDLE null_ = nullptr;
  HANDLE inherited_[2] = {};
  std::vector<unsigned char> attributes_;
  bool list_ready_ = false;
  bool ok_ = false;
};

}  // namespace

bool RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                uint32_t timeout_ms, uint32_t* exit_code, std::string* output) {
  if (exit_code != nullptr) {
    *exit_code = 1;
  }
  if (output != nullptr) {
    output->clear();
  }
  if (program.empty()) {
    return false;
  }
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  for (const std::string& argument : arguments) {
    command_line += L" " + PathFromUtf8(argument).wstring();
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup.StartupInfo);
  DWORD flags = CREATE_NO_WINDOW;
  std::optional<OutputRedirection> redirection;
  if (output != nullptr) {
    redirection.emplace();
    if (!redirection->ok()) {
      return false;
    }
    redirection->Fill(startup);
    startup.StartupInfo.cb = sizeof(startup);
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, redirection ? TRUE : FALSE,
                      flags, nullptr, nullptr, &startup.StartupInfo, &process)) {
    return false;
  }
  DWORD wait = WAIT_TIMEOUT;
  if (redirection) {
    redirection->CloseWriteEnd();
    // Read while it runs, so that a full pipe never holds the process up.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
      wait = WaitForSingleObject(process.hProcess, kPollIntervalMs);
      DrainPipe(redirection->read_end(), *output);
      if (wait != WAIT_TIMEOUT || GetTickCount64() >= deadline) {
        break;
      }
    }
  } else {
    wait = WaitForSingleObject(process.hProcess, timeout_ms);
  }
  if (wait == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  if (exit_code != nullptr) {
    *exit_code = code;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return wait == WAIT_OBJECT_0;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(GetCurrentProcessId());
}

bool WaitForProcessExit(uint32_t pid, uint32_t timeout_ms) {
  if (pid == 0) {
    return true;
  }
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // No such process any more; one we may not watch is not taken for ended.
    return GetLastError() == ERROR_INVALID_PARAMETER;
  }
  const DWORD waited = WaitForSingleObject(process, timeout_ms);
  CloseHandle(process);
  return waited == WAIT_OBJECT_0;
}

std::filesystem::path CurrentExecutablePath(uint32_t* error) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    if (error != nullptr) {
      *error = GetLastError();
    }
    return {};
  }
  return std::filesystem::path(path);
}

std::filesystem::path FindOnSearchPath(const std::string& file_name) {
  const std::wstring wide_name = PathFromUtf8(file_name).wstring();
  wchar_t found[MAX_PATH] = {};
  const DWORD length = SearchPathW(nullptr, wide_name.c_str(), nullptr, MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  return std::filesystem::path(found);
}

}  // namespace orvane
