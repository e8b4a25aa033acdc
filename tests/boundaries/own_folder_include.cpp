// Compiles against threshold/'s include root: its own headers and frame/'s.
#include "frame/view_access.hpp"
#include "threshold/decision.hpp"

int main() { return localThresh_effectiveWindowSize(3, 2) == 1 ? 0 : 1; }
