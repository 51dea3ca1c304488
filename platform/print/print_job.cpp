/*
 * Maps the spooler's numeric job state to a phase, consulting the reasons only for a cancelled
 * job, where the number does not tell who cancelled it.
 */
#include "platform/print/print_job.h"

#include <algorithm>

namespace zol {

PrintJobPhase printJobPhase(int jobState, const std::vector<std::string>& reasons) {
  // IPP's job states (RFC 8011, 5.3.7).
  constexpr int kPending = 3, kHeld = 4, kProcessing = 5, kStopped = 6, kCanceled = 7, kAborted = 8,
                kCompleted = 9;
  const auto has = [&reasons](const char* r) {
    return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
  };
  switch (jobState) {
    case kPending:
    case kHeld:
      return PrintJobPhase::Waiting;
    case kProcessing:
      return PrintJobPhase::Printing;
    case kStopped:
      return PrintJobPhase::Stopped;
    case kCanceled:
      // Either keyword is enough, whatever else is listed. A cancelled job with an empty list, or
      // with other reasons only, counts as failed.
      return has("job-canceled-by-user") || has("job-canceled-by-operator")
                 ? PrintJobPhase::CancelledByUser
                 : PrintJobPhase::Failed;
    case kAborted:
      return PrintJobPhase::Failed;
    case kCompleted:
      return PrintJobPhase::Printed;
    default:
      return PrintJobPhase::Waiting;  // a state not told: as a job not yet started
  }
}

}  // namespace zol
