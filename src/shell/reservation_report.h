// The report of a failed start-up reservation of the record arrays, as the
// console shows it before the program ends.
#pragma once

#include "catalogue/memory_reservation.h"
#include "machine/machine.h"

namespace quirval::shell {

// Clears the screen and writes the failure's lines from the top: for the
// heap check an empty line, the OCLOG 004 head and ten lines of figures;
// for an array its OCLOG 005 or 006 head with the store's status, the
// allocation line with the store function, and the two shares, the total
// and their sum. A reservation that succeeded shows nothing.
void ShowReservationReport(machine::Machine& pc, const catalogue::ReservationOutcome& outcome);

}  // namespace quirval::shell
