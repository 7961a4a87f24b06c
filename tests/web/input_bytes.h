#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orvane::testing {

// Input messages laid out as the page writes them.
class InputBytes {
 public:
  static std::vector<uint8_t> Touch(uint8_t action, uint32_t id, float x, float y, float pressure) {
    InputBytes bytes({1, action, 0, 0});
    bytes.U32(id).Float(x).Float(y).Float(pressure);
    return bytes.bytes_;
  }
  static std::vector<uint8_t> Pen(uint8_t action, uint8_t flags, float x, float y, float pressure,
                                  float tilt_x = 0, float tilt_y = 0, float twist = 0) {
    InputBytes bytes({2, action, flags, 0});
    bytes.Float(x).Float(y).Float(pressure).Float(tilt_x).Float(tilt_y).Float(twist);
    return bytes.bytes_;
  }
  static std::vector<uint8_t> Mouse(uint8_t buttons, float x, float y) {
    InputBytes bytes({3, buttons, 0, 0});
    bytes.Float(x).Float(y);
    return bytes.bytes_;
  }
  static std::vector<uint8_t> Key(uint8_t action, const std::string& code) {
    std::vector<uint8_t> bytes = {4, action, static_cast<uint8_t>(code.size())};
    bytes.insert(bytes.end(), code.begin(), code.end());
    return bytes;
  }
  static std::vector<uint8_t> Text(const std::string& utf8) {
    std::vector<uint8_t> bytes = {5};
    bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    return bytes;
  }

 private:
  explicit InputBytes(std::vector<uint8_t> head) : bytes_(std::move(head)) {}
  InputBytes& U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes_.push_back(static_cast<uint8_t>(value >> shift));
    }
    return *this;
  }
  InputBytes& Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return U32(bits);
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace orvane::testing
