#pragma once

#include <span>
#include <string_view>

namespace orvane {

// A file of the browser display's page, built into the host.
struct PageFile {
  std::string_view path;  // as requested, from "/"
  std::string_view content_type;
  std::span<const unsigned char> body;
};

// Every built-in file (generated from host/web/page at build time).
std::span<const PageFile> PageFiles();

// The file served at `path` ("/" is the page itself); nullptr for anything else.
const PageFile* FindPageFile(std::string_view path);

}  // namespace orvane
