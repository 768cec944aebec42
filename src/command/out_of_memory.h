// What a failed allocation does.  It cannot travel as an error value (making
// one needs memory) and an exception may not even be thrown by then, so the
// run ends where it stands: one fixed line and the status of the phase it is in.
#pragma once

namespace command {

// From here on a failed allocation writes "pelkor: out of memory" on errorFd
// and ends the process with status 2: nothing has been sent yet.
void exitOnOutOfMemory(int errorFd);

// From here on the status is 4: the notification may be on its way, and a
// later try is worth it.  Until the server has taken it (a 2xx status line
// was read, transport/acceptance.h): from then on the run ends with status 0, as
// a delivery, after "notification sent" on `confirmationFd` unless it is -1.
void markDeliveryUnderWay(int confirmationFd = -1);

}  // namespace command
