// The engine's internal consistency checks: a failed check reports itself on stderr and ends the program.
#pragma once

// Writes "Assertion failed: <expression>, file <source>, line <line>" to stderr, then ends the program
// with exit status 3. `source` names the engine unit that checks (HVARRAY, ZV or PARALLEL_SEARCH).
[[noreturn]] void FatalAssertion(const char* expression, const char* source, int line);

// One consistency check as its report names it: the expression, the engine unit that checks it
// (HVARRAY, ZV or PARALLEL_SEARCH) and the line the report gives. Each check site is named once
// as such a constant.
struct CheckSite {
  const char* expression;
  const char* source;
  int line;
};

// Ends the program with the report of `site` unless `holds`.
inline void Check(bool holds, const CheckSite& site) {
  if (!holds) [[unlikely]] FatalAssertion(site.expression, site.source, site.line);
}

// Exit status of a program ended by a failed check.
inline constexpr int kFatalAssertionStatus = 3;
