// Stands in for adb in the USB route tests. Each run appends its argument line to
// adb-calls.txt in its own folder and ends as adb-plan.txt there says for that line:
// "<argument line>=<exit code>", "<argument line>=<exit code>|<output>" (written to
// standard output, with \n and \t for line breaks and tabs) or "<argument line>=hang".
// Lines not in the plan exit 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += (i > 1 ? " " : "") + std::string(argv[i]);
  }
  std::ofstream(folder / "adb-calls.txt", std::ios::app) << line << "\n";

  std::ifstream plan(folder / "adb-plan.txt");
  for (std::string entry; std::getline(plan, entry);) {
    // The output may hold '=' too: the argument line is matched as a prefix.
    if (entry.size() <= line.size() || entry.compare(0, line.size(), line) != 0 ||
        entry[line.size()] != '=') {
      continue;
    }
    const std::string plan_entry = entry.substr(line.size() + 1);
    const size_t bar = plan_entry.find('|');
    const std::string outcome = plan_entry.substr(0, bar);
    if (bar != std::string::npos) {
      const std::string output = plan_entry.substr(bar + 1);
      for (size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\\' && i + 1 < output.size() &&
            (output[i + 1] == 'n' || output[i + 1] == 't')) {
          std::putchar(output[++i] == 'n' ? '\n' : '\t');
        } else {
          std::putchar(output[i]);
        }
      }
      std::fflush(stdout);
    }
    if (outcome == "hang") {
      std::this_thread::sleep_for(std::chrono::minutes(2));
    }
    return std::atoi(outcome.c_str());
  }
  return 0;
}
