#include "command/execute.h"

namespace command {

int Execute(const base::Context&, const std::vector<std::string>&, int, int, int, bool) { return 2; }

}  // namespace command
