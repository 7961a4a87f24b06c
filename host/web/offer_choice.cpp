#include "web/offer_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <vector>

namespace orvane {
namespace {

struct Codec {
  std::string name;  // lower case
  uint32_t clock_rate = 0;
  std::map<std::string, std::string> parameters;  // of its fmtp line, names in lower case
};

struct MediaSection {
  std::string kind;
  std::vector<uint8_t> payloads;  // in the offer's order of preference
  std::map<uint8_t, Codec> codecs;
  std::optional<uint8_t> twcc_extension_id;
};

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Splits "<payload> <rest>" as rtpmap and fmtp lines start; nullopt when not a payload.
std::optional<std::pair<uint8_t, std::string_view>> PayloadAndRest(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const auto payload = ParseNumber<unsigned>(text.substr(0, space));
  if (!payload || *payload > 127) {
    return std::nullopt;
  }
  return std::pair{static_cast<uint8_t>(*payload), Trimmed(text.substr(space + 1))};
}

void ReadRtpmap(MediaSection& section, std::string_view value) {
  const auto entry = PayloadAndRest(value);
  if (!entry) {
    return;
  }
  const std::string_view encoding = entry->second;
  const size_t slash = encoding.find('/');
  Codec& codec = section.codecs[entry->first];
  codec.name = Lowered(encoding.substr(0, slash));
  if (slash != std::string_view::npos) {
    const std::string_view rate = encoding.substr(slash + 1);
    codec.clock_rate = ParseNumber<uint32_t>(rate.substr(0, rate.find('/'))).value_or(0);
  }
}

void ReadFmtp(MediaSection& section, std::string_view value) {
  const auto entry = PayloadAndRest(value);
  if (!entry) {
    return;
  }
  Codec& codec = section.codecs[entry->first];
  std::string_view rest = entry->second;
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    const std::string_view pair = Trimmed(rest.substr(0, semicolon));
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos) {
      codec.parameters[Lowered(Trimmed(pair.substr(0, equals)))] =
          Lowered(Trimmed(pair.substr(equals + 1)));
    }
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  }
}

// "<id>[/<direction>] <uri> [<attributes>]"; only one-byte header ids (1 to 14).
void ReadExtmap(MediaSection& section, std::string_view value) {
  const size_t space = value.find(' ');
  if (space == std::string_view::npos) {
    return;
  }
  const std::string_view id_text = value.substr(0, std::min(space, value.find('/')));
  const std::string_view rest = value.substr(space + 1);
  const auto id = ParseNumber<unsigned>(id_text);
  if (id && *id >= 1 && *id <= 14 && rest.substr(0, rest.find(' ')) == kTwccExtensionUri) {
    section.twcc_extension_id = static_cast<uint8_t>(*id);
  }
}

std::vector<MediaSection> ReadSections(std::string_view sdp) {
  std::vector<MediaSection> sections;
  while (!sdp.empty()) {
    const size_t end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    sdp = end == std::string_view::npos ? std::string_view() : sdp.substr(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (line.starts_with("m=")) {
      MediaSection& section = sections.emplace_back();
      // m=<kind> <port> <proto> <format>...
      std::string_view fields = line.substr(2);
      for (int index = 0; !fields.empty(); ++index) {
        const size_t space = fields.find(' ');
        const std::string_view field = fields.substr(0, space);
        fields = space == std::string_view::npos ? std::string_view() : fields.substr(space + 1);
        if (index == 0) {
          section.kind = Lowered(field);
        } else if (index >= 3) {
          const auto payload = ParseNumber<unsigned>(field);
          if (payload && *payload <= 127) {
            section.payloads.push_back(static_cast<uint8_t>(*payload));
          }
        }
      }
    } else if (!sections.empty() && line.starts_with("a=rtpmap:")) {
      ReadRtpmap(sections.back(), line.substr(9));
    } else if (!sections.empty() && line.starts_with("a=fmtp:")) {
      ReadFmtp(sections.back(), line.substr(7));
    } else if (!sections.empty() && line.starts_with("a=extmap:")) {
      ReadExtmap(sections.back(), line.substr(9));
    }
  }
  return sections;
}

// 0 for an H.264 format the stream cannot be sent as; higher is better.
int H264Preference(const Codec& codec) {
  if (codec.name != "h264" || codec.clock_rate != 90000) {
    return 0;
  }
  const auto mode = codec.parameters.find("packetization-mode");
  const auto profile = codec.parameters.find("profile-level-id");
  if (mode == codec.parameters.end() || mode->second != "1" || profile == codec.parameters.end() ||
      profile->second.size() != 6) {
    return 0;
  }
  const std::string& id = profile->second;
  if (!std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); })) {
    return 0;
  }
  // Baseline (0x42) with constraint_set1 (0x40 of the second byte): the constrained
  // baseline every decoder takes.
  const unsigned constraints = static_cast<unsigned>(std::stoul(id.substr(2, 2), nullptr, 16));
  if (!id.starts_with("42") || (constraints & 0x40) == 0) {
    return 0;
  }
  return profile->second == "42e01f" ? 2 : 1;
}

}  // namespace

std::optional<OfferChoice> ChooseFromOffer(std::string_view sdp) {
  OfferChoice choice;
  int best = 0;
  for (const MediaSection& section : ReadSections(sdp)) {
    if (section.kind == "application") {
      choice.data_channel = true;
      continue;
    }
    for (const uint8_t payload : section.payloads) {
      const auto codec = section.codecs.find(payload);
      if (codec == section.codecs.end()) {
        continue;
      }
      if (section.kind == "video") {
        const int preference = H264Preference(codec->second);
        if (preference > best) {
          best = preference;
          choice.twcc_extension_id = section.twcc_extension_id;
          choice.h264_payload = payload;
          choice.h264_profile_level_id = codec->second.parameters.at("profile-level-id");
        }
      } else if (section.kind == "audio" && !choice.opus_payload && codec->second.name == "opus" &&
                 codec->second.clock_rate == 48000) {
        choice.opus_payload = payload;
      }
    }
  }
  if (best == 0) {
    return std::nullopt;
  }
  return choice;
}

}  // namespace orvane
