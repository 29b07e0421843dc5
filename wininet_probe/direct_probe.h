// The direct probe: one GET through the internet library, step by step, and
// its failure report.
#pragma once

#include "platform/mfc/cstring.h"

// A GET of strPath1 + strPath2 from strServer on port 80, one step at a time.
// Shows what one read of at most 8191 bytes of a 200 answer's body delivers,
// or one report for the step that failed; shows nothing for any other
// status. Answers the HTTP status, 0 when none came.
[[nodiscard]] int RunDirectProbe(CString strServer, CString strPath1, CString strPath2);

// Shows one report for the step that just failed: "ReqID <nReqID>, <step> -
// <system text> (<code>) - <server's last response text>", with "(null)" where
// the system has no text for the code. Reads the thread's last error first,
// so it must run right after the failing call.
void ReportRequestFailure(CString strStep, int nReqID);
