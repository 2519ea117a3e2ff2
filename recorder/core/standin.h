// Call log of the services that other modules of the recorder will provide.
// Until a module lands, its functions are stand-ins: they do nothing but
// note the call here (and trace it), and return success. Tests read the log
// to see what the core asked of each service, and may set what a stand-in
// returns (a failed start, a query answering 1).
//
// Thread contract: every function may be called from any thread; the log
// and the results are guarded by one lock.
#pragma once

#include <string>
#include <vector>

namespace standin {

// Notes one call as "<name>" or "<name> <arguments>" and returns the result
// set for `name` with SetResult, or `fallback` when none is set.
long Call(const char* name, long fallback, const char* argumentFormat = nullptr, ...)
    __attribute__((format(printf, 3, 4)));

std::vector<std::string> Calls();
void ClearCalls();
// Makes the stand-in `name` return `value` until ResetResults.
void SetResult(const std::string& name, long value);
void ResetResults();

}  // namespace standin
