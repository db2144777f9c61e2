#pragma once

// The user number at a CSAFE console (the form TCSAFE_IDForm). Its timer asks
// the console every 100 ms (CSAFEUserIdFormTick of the CSAFE module): the form
// closes with OK once the machine knows its user and keeps asking otherwise,
// until the rider cancels. Unlike the no-dialog wait it never steps an Idle
// console InUse: the rider's number does.

namespace ergolink {

// 1 the user is known, 2 cancelled.
int CSAFEUserIdForm();
// 4000 ms while an Axiom trainer disconnects: the form TAxiomDisconnectForm,
// which closes itself, with dialogs; else the status text and the wait.
void AxiomDisconnectWait();

}  // namespace ergolink
