#pragma once
// How a print job the spooler took is getting on, from what the spooler says of it. No CUPS or
// Qt in this header.

#include <string>
#include <vector>

namespace zol {

enum class PrintJobPhase {
  Waiting,          // pending or held: printing, unless the queue is stopped
  Stopped,          // the job itself is stopped (its printer failed)
  Printing,         // being processed
  Printed,          // completed
  CancelledByUser,  // cancelled by the user or an operator: their choice, not a failure
  Failed,           // aborted, or cancelled by anyone else (the printer, a filter)
};

// The phase for an IPP job-state (3 pending ... 9 completed) and its job-state-reasons.
PrintJobPhase printJobPhase(int jobState, const std::vector<std::string>& reasons);

// True once the job will not change any more.
inline bool printJobOver(PrintJobPhase phase) {
  return phase == PrintJobPhase::Printed || phase == PrintJobPhase::CancelledByUser ||
         phase == PrintJobPhase::Failed;
}

}  // namespace zol
