#include "app/phone_address_query.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/usb_route.h"
#include "base/log_text.h"
#include "base/logger.h"
#include "platform/process.h"

namespace orvane {
namespace {

std::vector<std::string> Words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool IsDottedIpv4(std::string_view text) {
  int parts = 0;
  for (;;) {
    const size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::atoi(std::string(part).c_str()) > 255 || ++parts > 4) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return parts == 4;
    }
    text.remove_prefix(dot + 1);
  }
}

std::string Joined(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) {
    text += (text.empty() ? "" : ", ") + address;
  }
  return text;
}

}  // namespace

std::vector<std::string> ParseAdbDeviceSerials(std::string_view devices_output) {
  std::vector<std::string> serials;
  for (const std::string_view line : Lines(devices_output)) {
    const std::vector<std::string> words = Words(line);
    // "SERIAL<tab>device"; "offline", "unauthorized" and the header are not ready devices.
    if (words.size() >= 2 && words[1] == "device") {
      serials.push_back(words[0]);
    }
  }
  return serials;
}

std::vector<std::string> ParseInterfaceAddresses(std::string_view ip_output) {
  std::vector<std::string> addresses;
  for (const std::string_view line : Lines(ip_output)) {
    // "30: wlan0    inet 192.168.1.23/24 brd 192.168.1.255 scope global wlan0\ ..."
    const std::vector<std::string> words = Words(line);
    const auto inet = std::find(words.begin(), words.end(), "inet");
    if (words.size() < 2 || words[1] == "lo" || inet == words.end() || inet + 1 == words.end()) {
      continue;
    }
    const std::string address = (inet + 1)->substr(0, (inet + 1)->find('/'));
    const auto scope = std::find(words.begin(), words.end(), "scope");
    const bool host_scope = scope != words.end() && scope + 1 != words.end() && scope[1] == "host";
    if (host_scope || !IsDottedIpv4(address) ||
        std::find(addresses.begin(), addresses.end(), address) != addresses.end()) {
      continue;
    }
    addresses.push_back(address);
  }
  return addresses;
}

PhoneAddresses PhoneAddressQuery::Ask() {
  PhoneAddresses answer = AskAdb();
  if (answer) {
    LOG_INFO("[Main] USB route: the phone's addresses are %s", Joined(*answer).c_str());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  known_ = answer;
  return answer;
}

PhoneAddresses PhoneAddressQuery::Known() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return known_;
}

PhoneAddresses PhoneAddressQuery::AskAdb() const {
  const std::filesystem::path adb = FindAdb(search_);
  if (adb.empty()) {
    return std::nullopt;
  }
  std::string output;
  uint32_t exit_code = 1;
  if (!RunProcess(adb, {"devices"}, UsbRoute::kAdbTimeLimitMs, &exit_code, &output) ||
      exit_code != 0) {
    LOG_WARN("[Main] USB route: adb could not list its devices (exit=%lu)",
             static_cast<unsigned long>(exit_code));
    return std::nullopt;
  }
  std::vector<std::string> addresses;
  for (const std::string& serial : ParseAdbDeviceSerials(output)) {
    if (!RunProcess(adb, {"-s", serial, "shell", "ip", "-o", "-4", "addr", "show"},
                    UsbRoute::kAdbTimeLimitMs, &exit_code, &output) ||
        exit_code != 0) {
      LOG_WARN("[Main] USB route: adb could not read the addresses of device %s (exit=%lu)",
               EscapeForLog(serial).c_str(), static_cast<unsigned long>(exit_code));
      continue;
    }
    for (std::string& address : ParseInterfaceAddresses(output)) {
      if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
        addresses.push_back(std::move(address));
      }
    }
  }
  if (addresses.empty()) {
    LOG_WARN("[Main] USB route: adb reports no network address of a phone");
    return std::nullopt;
  }
  return addresses;
}

}  // namespace orvane
