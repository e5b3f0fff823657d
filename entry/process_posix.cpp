#include "entry/process_platform.h"

namespace vantrel::process {

void prepare() {}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

}  // namespace vantrel::process
