// How many threads the process can run at once.
#pragma once

namespace lt_cli {

// The number of CPUs this process may run on (its affinity mask, which a
// container, taskset or a batch system narrows), at least 1; the machine's
// count when the mask cannot be read.
unsigned availableCpus();

}  // namespace lt_cli
