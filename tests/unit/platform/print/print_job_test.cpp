/*
 * Checks how a print job's numeric state and its list of reasons are reduced to one phase, and
 * whether that phase ends the job. Each row goes through printJobPhase, and the phase it returns
 * is passed on to printJobOver.
 */
#include "platform/print/print_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zol {
namespace {

// What each state the spooler reports means for the user: only a job that failed gets the
// error box, never one the user cancelled.
TEST(PrintJobPhase, FromTheSpoolersStateAndReasons) {
  using P = PrintJobPhase;
  struct Case {
    const char* what;
    int state;
    std::vector<std::string> reasons;
    P phase;
    bool over;
  };
  // State 7 is decided by the reasons: a user or operator cancellation may stand anywhere in the
  // list, and without one the job counts as failed. State 8 is a failure whatever the reasons say.
  // A stopped job is not over, and neither is one with state 0.
  const Case kCases[] = {
      {"pending", 3, {"none"}, P::Waiting, false},
      {"held", 4, {"job-hold-until-specified"}, P::Waiting, false},
      {"processing", 5, {"job-printing"}, P::Printing, false},
      {"stopped", 6, {"printer-stopped"}, P::Stopped, false},
      {"cancelled by the user", 7, {"job-canceled-by-user"}, P::CancelledByUser, true},
      {"cancelled by an operator", 7, {"job-canceled-by-operator"}, P::CancelledByUser, true},
      {"cancelled by the user, more reasons",
       7,
       {"processing-to-stop-point", "job-canceled-by-user"},
       P::CancelledByUser,
       true},
      {"cancelled at the device", 7, {"job-canceled-at-device"}, P::Failed, true},
      {"cancelled, no reason", 7, {}, P::Failed, true},
      {"aborted by the system", 8, {"aborted-by-system"}, P::Failed, true},
      {"aborted, though a user reason is given", 8, {"job-canceled-by-user"}, P::Failed, true},
      {"completed", 9, {"job-completed-successfully"}, P::Printed, true},
      {"no state told", 0, {}, P::Waiting, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const P phase = printJobPhase(c.state, c.reasons);
    EXPECT_EQ(phase, c.phase);
    EXPECT_EQ(printJobOver(phase), c.over);
  }
}

}  // namespace
}  // namespace zol
