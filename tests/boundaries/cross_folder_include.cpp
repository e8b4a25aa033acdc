// Must not compile against threshold/'s include root: direct/ is another
// folder of the library, which threshold/ never depends on. Nor against the
// include root of a test program that declares only frame/.
#include "direct/direct_decision.hpp"

int main() { return 0; }
