// Must not compile against threshold/'s include root: direct/ is another
// folder of the library, which threshold/ never depends on.
#include "direct/direct_decision.hpp"

int main() { return 0; }
