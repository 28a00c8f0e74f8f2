#pragma once

// Whether the crate server at the libraries' address (VMK_SERVER, else 127.0.0.1:11111) is the
// simulated one: it answers the simulator's status request, which no crate of the maker knows.
// A server that does not answer within a few seconds counts as no simulator.
namespace SimulatorProbe {

bool answers();

} // namespace SimulatorProbe
