/*
 * Ends the process through _Exit, which skips destructors and atexit handlers, so both streams are
 * flushed by hand.
 */
#include "engine/fatal_assertion.h"

#include <cstdio>
#include <cstdlib>

void FatalAssertion(const char* expression, const char* source, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, source, line);
  std::fflush(stderr);
  std::_Exit(kFatalAssertionStatus);
}
