#pragma once

#include <QByteArray>

// Whether the crate server at host:port (VMK_SERVER overrides it, as it does for the crate
// libraries) is the simulated one: it answers the simulator's status request, which no crate of
// the maker knows. A server that does not answer within a few seconds counts as no simulator.
namespace SimulatorProbe {

bool answers(const QByteArray& host, int port);

} // namespace SimulatorProbe
