// The engine's internal consistency checks: a failed check reports itself on stderr and ends the program.
#pragma once

// Writes "Assertion failed: <expression>, file <source>, line <line>" to stderr, then ends the program
// with exit status 3. `source` names the engine unit that checks (HVARRAY or ZV).
[[noreturn]] void FatalAssertion(const char* expression, const char* source, int line);

// Exit status of a program ended by a failed check.
inline constexpr int kFatalAssertionStatus = 3;
